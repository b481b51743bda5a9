// The board page's own texts.
export const BOARD_PAGE_TEXTS = {
  notAuthenticated: 'Not authenticated',
  loading: 'Loading board…',
  loadFailed: 'Failed to load board',
  retry: 'Retry',
  backToVaults: 'Back to vaults',
  saveFailed: 'Save failed',
  saved: 'Saved',
  defaultTitle: 'Evidence Board',
  readFileFailed: 'Failed to read file',
  readPdfFailed: 'Failed to read PDF',
  imageUploadFailed: 'Image upload failed',
  pdfUploadFailed: 'PDF upload failed',
  notPdf: 'This file is not a PDF that can be read',
  loadedVersionFrom: 'Loaded version from ',
  versionLoadFailed: 'Failed to load version',
  unreadableContent:
    'This vault holds content this version of Cobaltnest cannot read as a board. It is not opened here, so the stored content stays as it is.',
  signedOutUnsaved: 'Signed out before the board could be saved: the last change was not stored',
} as const;

/** "Saved" and the other short confirmations clear themselves after this. */
export const SAVED_MESSAGE_MS = 3000;
/** A change is written this long after the last one. */
export const SAVE_DELAY_MS = 2000;
export const VERSION_LOADED_MESSAGE_MS = 4000;

export const BOARD_MISSING_MESSAGE = 'Board content not found in storage — starting with empty board.';

export const DISCARD_FOR_VERSION = {
  title: 'Discard unsaved changes?',
  message: 'The board has changes that are not saved yet. Loading this version replaces them.',
  confirm: 'Load version',
  cancel: 'Keep editing',
} as const;

export const LEAVE_UNSAVED = {
  title: 'Leave without saving?',
  message: 'This board has changes that are not saved yet. If you leave now they are lost.',
  confirm: 'Leave',
  cancel: 'Stay',
} as const;
