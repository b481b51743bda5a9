// Texts the keyboard layer shows: toasts and the shortcuts panel.

// The key toasts belong to the actions they acknowledge.
export { TOAST, focusToast } from '../actions/messages';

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
