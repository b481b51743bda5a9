// Texts the editor's actions show: the toasts their keys acknowledge with
// and the hover texts of their buttons. The keys named in hover texts are
// fixed: they do not follow the keyboard scheme.

export const copyKey = (mac: boolean) => (mac ? '⌘C' : 'Ctrl+C');
export const cutKey = (mac: boolean) => (mac ? '⌘X' : 'Ctrl+X');
export const pasteKey = (mac: boolean) => (mac ? '⌘V' : 'Ctrl+V');

export const ACTION_TIP = {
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
} as const;

/** "Notes (F3)", or with files "Notes (F3) · 2 files: a.pdf, b.png". */
export function notesTip(fileCount: number, fileNames: readonly string[]): string {
  if (fileCount <= 0) return 'Notes (F3)';
  const count = fileCount === 1 ? '1 file' : `${fileCount} files`;
  const names = fileNames.filter((n) => n !== '').slice(0, 3);
  return `Notes (F3) · ${count}${names.length > 0 ? `: ${names.join(', ')}` : ''}`;
}

export const TOAST = {
  save: 'Ctrl+S — Save',
  notesSaved: 'Notes saved',
  addChild: 'Tab — Add child',
  addLeftChild: '⇧Tab — Add left child',
  insertChild: 'Ins — Add child',
  addSibling: 'Enter — Add sibling',
  deleteNode: 'Del — Delete node',
  addImage: 'Alt+K — Add image',
  rename: 'F2 — Rename',
  notes: 'F3 — Notes',
  editNotes: 'Ctrl+E — Edit notes',
  colour: 'F4 — Colour',
  shortcuts: 'F1 — Shortcuts',
  attachFile: 'F6 — Attach encrypted file',
  vaultFiles: 'F7 — Vault files',
  republishing: '⇧F8 — Republishing',
  publish: '⇧F8 — Publish',
  shareExports: 'F8 — Share exports',
  undo: 'Undo',
  redo: 'Redo',
  fold: 'Space — Fold / Unfold',
  root: 'Home — Root',
  checkbox: 'C — Checkbox',
  progress: 'P — Progress',
  icons: 'I — Icons',
  dates: 'D — Dates',
  url: 'U — URL',
  resetPosition: 'R — Reset pos',
  resetAllPositions: 'Reset all positions',
  labels: 'T — Labels',
  autoAlignAll: 'A — Auto-align all',
  autoAlignSubtree: 'A — Auto-align subtree',
} as const;

/** "F5 — Focus on" / "F — Focus off": the key pressed and the state focus mode leaves. */
export function focusToast(key: 'F5' | 'F', wasOn: boolean): string {
  return `${key} — Focus ${wasOn ? 'off' : 'on'}`;
}

/** The node context menu's entry labels; its key hints are fixed texts beside them. */
export const MENU_TEXT = {
  rename: 'Rename',
  addChild: 'Add Child',
  addLeftChild: 'Add Left Child',
  addSibling: 'Add Sibling',
  expand: 'Expand',
  collapse: 'Collapse',
  note: 'Note',
  linkVault: 'Link to Vault…',
  changeVaultLink: 'Change Vault Link…',
  addUrl: 'Add URL…',
  addImage: 'Add Image…',
  replaceImage: 'Replace Image…',
  icon: 'Icon',
  addCheckbox: 'Add Checkbox',
  check: 'Check',
  uncheck: 'Uncheck',
  datePlanning: 'Date Planning',
  labels: 'Labels',
  copy: 'Copy',
  cut: 'Cut',
  paste: 'Paste as child',
  resetPosition: 'Reset Position',
  autoAlign: 'Auto-align subtree',
  delete: 'Delete',
} as const;

/** Captions and hover texts of the phone's bottom bar and property sheet buttons. */
export const PHONE_TEXT = {
  back: 'Back',
  backTip: 'Back to vaults',
  add: 'Add',
  addTip: 'Add child node',
  delete: 'Delete',
  deleteTip: 'Delete node',
  fit: 'Fit',
  fitTip: 'Fit all nodes in view',
  notes: 'Notes',
  notesTip: 'Node notes',
  labels: 'Labels',
  labelsTip: 'Node labels',
  files: 'Files',
  filesTip: 'Attach files to node',
  date: 'Date',
  dateTip: 'Node dates',
  checked: 'Checked',
  unchecked: 'Unchecked',
  checkboxTip: 'Toggle checkbox',
  icons: 'Icons',
  iconsTip: 'Set icon',
  share: 'Share',
  shareTip: 'Share exports',
  publish: 'Publish',
  publishTip: 'Publish this map publicly',
  republish: 'Republish',
  republishTip: 'Republish the public copy',
} as const;
