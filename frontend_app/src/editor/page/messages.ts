// Texts of the editor page, in one place so tests compare against the same constants.
export const EDITOR_TEXTS = {
  decrypting: 'Decrypting vault…',
  loadFailed: 'Failed to load vault',
  backToVaults: 'Back to vaults',
  saveFailed: 'Save failed',
  // The browser's own words for a failed request ("Failed to fetch") say nothing to a user.
  unreachableRetrying:
    'The Cobaltnest service cannot be reached. Your changes are kept in the editor and saving will be tried again.',
  unreachableManual:
    'The Cobaltnest service cannot be reached. Your changes are kept in the editor; save again once it is back.',
  saved: 'Saved',
  renamed: 'Renamed',
  renameFailed: 'Rename failed',
  versionLoadFailed: 'Failed to load version',
  loadedVersionFrom: 'Loaded version from ',
  vaultDataFailed: 'Failed to load encrypted vault data',
  copyFailed: 'Could not copy to the clipboard.',
  untitledNode: 'Untitled node',
  exportFallback: 'vault',
  unreadableDocument:
    'This vault holds content this version of Cobaltnest cannot read as a map. It is shown as an empty map and will not be saved automatically, so the stored content stays as it is.',
  leaveTitle: 'Leave without saving?',
  leaveMessage: 'This map has changes that are not saved yet. If you leave now they are lost.',
  leaveConfirm: 'Leave',
  leaveCancel: 'Stay',
  discardForVersionTitle: 'Discard unsaved changes?',
  discardForVersionMessage:
    'Loading this version replaces the map in the editor. The changes you have not saved yet are lost.',
  discardForVersionConfirm: 'Load version',
  discardForVersionCancel: 'Keep editing',
} as const;

export const SYNC_TEXTS = {
  offline: 'Offline',
  unsavedChange: 'unsaved change',
  offlineSecondLine: 'Changes are saved locally and will sync when you reconnect.',
  syncing: 'Syncing',
  change: 'change',
  conflict: 'Server has newer changes. Which version do you want to keep?',
  keepLocal: 'My offline edits',
  keepServer: 'Server version',
  error: 'Sync failed — some changes could not be uploaded.',
  held: 'Changes saved on this device before your password was changed cannot be sent as they are.',
  heldExplained:
    'They were sealed under your previous password, so the service would keep a title no key opens. Open the vault and save it again to keep them.',
  retry: 'Retry',
  discard: 'Discard…',
  discardTitle: 'Discard an unsent change?',
  discardConfirm: 'Discard change',
  discardCancel: 'Keep it',
  unsentVault: 'Vault',
  unsentContent: "the map's content and its key",
  unsentSettings: 'its settings',
  unsentQueued: 'saved on this device',
  unsentTries: 'could not be sent after',
  unsentTry: 'attempt',
  unsentLastAnswer: 'Last answer:',
  discardWarning: 'Discarding removes it from this device for good; the service keeps its own copy.',
  uploading: ' uploading…',
  allSynced: 'All changes synced',
} as const;

export const SAVED_MESSAGE_MS = 3000;
export const VERSION_LOADED_MESSAGE_MS = 5000;
export const COPY_MESSAGE_MS = 2000;
export const SYNCED_BANNER_MS = 3000;

// The frame around the canvas.
export const FRAME_TEXTS = {
  toolbar: 'Map editor',
  back: 'Back',
  backHint: 'Back to vaults',
  save: 'Save',
  saving: 'Saving…',
  unsaved: 'Unsaved changes — click to save (Ctrl+S)',
  allSaved: 'All changes saved',
  untitled: 'Untitled',
  titleLabel: 'Vault title',
  rename: 'Rename',
  renameHint: 'Rename vault (title only)',
  history: 'History',
  historyHint: 'Version history',
} as const;
