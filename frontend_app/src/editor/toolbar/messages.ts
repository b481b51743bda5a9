// Hover texts and labels of the editor frame. The keys named in hover texts
// are fixed: they do not follow the keyboard scheme.

export const copyKey = (mac: boolean) => (mac ? '⌘C' : 'Ctrl+C');
export const cutKey = (mac: boolean) => (mac ? '⌘X' : 'Ctrl+X');
export const pasteKey = (mac: boolean) => (mac ? '⌘V' : 'Ctrl+V');

export const TIP = {
  back: 'Back to vaults',
  rename: 'Rename vault (title only)',
  undo: 'Undo (F9)',
  redo: 'Redo (F10)',
  copy: (mac: boolean) => `Copy (${copyKey(mac)})`,
  cut: (mac: boolean) => `Cut (${cutKey(mac)})`,
  paste: (mac: boolean) => `Paste as child (${pasteKey(mac)})`,
  child: 'Add child (Tab)',
  sibling: 'Add sibling (Enter)',
  delete: 'Delete (Del)',
  checkbox: 'Checkbox (C)',
  progress: 'Progress (P)',
  colour: 'Color (F4)',
  icons: 'Icons (I)',
  dates: 'Dates (D)',
  tags: 'Tags (T)',
  linkTo: (label: string) => `Linked to ${label} (Ctrl+K)`,
  linkNew: 'Link this node to another vault (Ctrl+K)',
  url: 'Add a web link to the selected node (U)',
  zoomIn: 'Zoom in (+)',
  zoomOut: 'Zoom out (-)',
  fit: 'Fit view',
  alignAll: 'Auto-align all nodes (A)',
  alignSubtree: 'Auto-align subtree (A)',
  focus: 'Focus mode (F5)',
  search: 'Search (Ctrl+F)',
  shortcuts: 'Shortcuts (F1)',
  image: (mac: boolean) => `Add a picture to the selected node (Alt+K), or paste one with ${pasteKey(mac)}`,
  attach: 'Attach encrypted files to selected node (F6)',
  files: 'Vault files (F7)',
  share: 'Share exports (F8)',
  publishBusy: 'Publishing…',
  republish: 'Republish — update the public copy (⇧F8)',
  publish: 'Publish this map publicly (⇧F8)',
  history: 'Version history',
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

/** "Notes (F3)", or with files "Notes (F3) · 2 files: a.pdf, b.png". */
export function notesTip(fileCount: number, fileNames: readonly string[]): string {
  if (fileCount <= 0) return 'Notes (F3)';
  const count = fileCount === 1 ? '1 file' : `${fileCount} files`;
  const names = fileNames.filter((n) => n !== '').slice(0, 3);
  return `Notes (F3) · ${count}${names.length > 0 ? `: ${names.join(', ')}` : ''}`;
}

export const exportSavedToast = (path: string) => `Saved — ${path}`;
export const exportFailedToast = (label: string) => `${label} export failed`;
export const EXPORT_SAVED_TOAST_MS = 4000;
