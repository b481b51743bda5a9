// Hover texts and labels of the editor frame. The keys named in hover texts
// are fixed: they do not follow the keyboard scheme.

import { ACTION_TIP } from '../actions/messages';

export { copyKey, cutKey, notesTip, pasteKey } from '../actions/messages';

export const TIP = {
  back: 'Back to vaults',
  rename: 'Rename vault (title only)',
  ...ACTION_TIP,
  export: 'Export',
  themeToLight: 'Switch to light mode',
  themeToDark: 'Switch to dark mode',
  settings: 'Settings',
  more: 'More actions',
  closeSearch: 'Close search',
} as const;

export const SAVE_TIP = {
  saving: 'Saving…',
  dirty: 'Unsaved changes — click to save (Ctrl+S)',
  dirtyPhone: 'Unsaved changes',
  clean: 'All changes saved',
  cleanPhone: 'All saved',
} as const;

export const TEXT = {
  titlePlaceholder: 'Untitled',
  renameBusy: '…',
  rename: 'Rename',
  searchPlaceholder: 'Search nodes…',
  pngImage: 'PNG image',
  pdfDocument: 'PDF document',
  statusHint:
    'Tab=child · Enter=sibling · F2=rename · F6=attach file · Alt+K=image · Space=fold · C=check · P=progress · I=icon · D=date · Ctrl+F=search',
} as const;

export const exportSavedToast = (path: string) => `Saved — ${path}`;
export const exportFailedToast = (label: string) => `${label} export failed`;
export const EXPORT_SAVED_TOAST_MS = 4000;
