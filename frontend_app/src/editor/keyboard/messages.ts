// Texts the keyboard layer shows: toasts and the shortcuts panel.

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

export const PANEL = {
  title: 'Keyboard Shortcuts',
  alwaysOn: 'Always on',
  pinnedHint: 'Always on: the card stays on the canvas and reopens with the editor',
  unpinnedHint: 'Always on: off — a canvas click closes the card',
  close: 'Close shortcuts',
  selectionGroup: 'Selection',
} as const;

/** The fixed rows of the panel's last group. */
export function selectionRows(mac: boolean): ReadonlyArray<readonly [string, string]> {
  return [
    ['↑ ↓ ← →', 'Navigate (spatial)'],
    ['⇧+Arrow', 'Multi-select'],
    [mac ? '⌘+Click' : 'Ctrl+Click', 'Toggle select'],
    ['⇧+Drag', 'Rectangle select'],
    ['Esc', 'Cancel / Clear'],
  ];
}
