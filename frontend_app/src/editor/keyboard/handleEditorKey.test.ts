import { describe, expect, it } from 'vitest';
import type { EditorKeyAction } from '../actions/editorKeyAction';
import { onEditorKeyDown, type EditorKeyInput, type EditorKeyState, type KeyTarget } from './handleEditorKey';

const BASE: EditorKeyState = {
  isMac: false,
  blocked: false,
  notesOpen: false,
  editingText: false,
  iconPickerOpen: false,
  colourPickerOpen: false,
  labelsOpen: false,
  rootSelected: false,
  multiSelection: false,
  focusMode: false,
  vaultLinksOffered: true,
  vaultDialogOffered: true,
  published: false,
  republishOffered: true,
  textSelected: false,
};

/** "Ctrl+Shift+Z" → a key event; `code` is derived for letters and digits unless given after "@". */
function press(spec: string, target: KeyTarget = 'map'): EditorKeyInput {
  const [combo, explicitCode] = spec.split('@') as [string, string | undefined];
  const pieces =
    combo === '+' ? ['+'] : combo.endsWith('++') ? [...combo.slice(0, -2).split('+'), '+'] : combo.split('+');
  const key = pieces.pop() as string;
  const mods = new Set(pieces);
  const code =
    explicitCode ??
    (/^[a-z]$/i.test(key)
      ? `Key${key.toUpperCase()}`
      : /^[0-9]$/.test(key)
        ? `Digit${key}`
        : key === ' '
          ? 'Space'
          : key);
  return {
    key: key === 'Space' ? ' ' : key,
    code,
    ctrlKey: mods.has('Ctrl'),
    metaKey: mods.has('Meta'),
    shiftKey: mods.has('Shift'),
    altKey: mods.has('Alt'),
    target,
  };
}

type Row = [
  name: string,
  key: string,
  state: Partial<EditorKeyState> & { target?: KeyTarget },
  action: EditorKeyAction | null,
  toast: string | null,
  prevented: boolean,
];

const mac = { isMac: true };

const ROWS: Row[] = [
  // A modal dialog or the version panel takes every key from the map.
  ['blocked: Tab', 'Tab', { blocked: true }, null, null, false],
  // Nothing reaches the map, yet the browser's "save page" stays shut.
  ['blocked: Ctrl+S', 'Ctrl+s', { blocked: true }, null, null, true],
  ['blocked: Ctrl+S from a field of the panel', 'Ctrl+S', { blocked: true, target: 'textField' }, null, null, true],
  [
    'version panel: Escape closes it',
    'Escape',
    { blocked: true, historyOpen: true },
    { type: 'closeHistory' },
    null,
    true,
  ],
  ["dialog: Escape is the dialog's", 'Escape', { blocked: true }, null, null, false],
  // Text fields keep their keys; only Ctrl+S saves, silently.
  ['title field: c', 'c', { target: 'textField' }, null, null, false],
  ['title field: Tab moves the focus', 'Tab', { target: 'textField' }, null, null, false],
  ['title field: Ctrl+S saves without a toast', 'Ctrl+s', { target: 'textField' }, { type: 'saveMap' }, null, true],
  [
    'field with notes open: Ctrl+S writes the note',
    'Ctrl+S',
    { target: 'textField', notesOpen: true },
    { type: 'saveNotes' },
    null,
    true,
  ],
  [
    'note editor: Ctrl+s saves the map',
    'Ctrl+s',
    { target: 'noteEditor', notesOpen: true },
    { type: 'saveMap' },
    'Ctrl+S — Save',
    true,
  ],
  ['canvas: Ctrl+s', 'Ctrl+s', {}, { type: 'saveMap' }, 'Ctrl+S — Save', true],
  ['canvas on a Mac: Command+s', 'Meta+s', mac, { type: 'saveMap' }, 'Ctrl+S — Save', true],
  // A focused control keeps Enter, Tab and Space for itself.
  ['button: Enter', 'Enter', { target: 'control' }, null, null, false],
  ['button: Tab', 'Tab', { target: 'control' }, null, null, false],
  ['button: Space', 'Space', { target: 'control' }, null, null, false],
  ['button: Ctrl+s still saves', 'Ctrl+s', { target: 'control' }, { type: 'saveMap' }, 'Ctrl+S — Save', true],
  // Modal states, in order.
  ['notes open: Delete', 'Delete', { notesOpen: true }, null, null, false],
  ['notes open: Ctrl+Enter', 'Ctrl+Enter', { notesOpen: true }, { type: 'saveNotes' }, 'Notes saved', true],
  ['notes open: Ctrl+Shift+S', 'Ctrl+Shift+S', { notesOpen: true }, { type: 'saveNotes' }, 'Notes saved', true],
  ['notes before editing: Escape', 'Escape', { notesOpen: true, editingText: true }, null, null, false],
  ['editing: Tab', 'Tab', { editingText: true }, null, null, false],
  ['editing: Delete', 'Delete', { editingText: true }, null, null, false],
  ['editing: Escape', 'Escape', { editingText: true }, { type: 'cancelTextEdit' }, null, true],
  ['icon picker: c', 'c', { iconPickerOpen: true }, null, null, false],
  ['icon picker: Escape', 'Escape', { iconPickerOpen: true }, { type: 'closeIconPicker' }, null, true],
  ['colour picker: i', 'i', { colourPickerOpen: true }, null, null, false],
  ['colour picker: Escape', 'Escape', { colourPickerOpen: true }, { type: 'closeColourPicker' }, null, true],
  ['labels open: c', 'c', { labelsOpen: true }, null, null, false],
  ['labels open: Tab', 'Tab', { labelsOpen: true }, null, null, false],
  ['labels open: t closes it', 't', { labelsOpen: true }, { type: 'toggleLabels' }, 'T — Labels', true],
  ['labels open: Escape', 'Escape', { labelsOpen: true }, { type: 'escape' }, null, false],
  // The key table.
  ['Tab', 'Tab', {}, { type: 'addChild', side: null }, 'Tab — Add child', true],
  [
    'Shift+Tab on the root',
    'Shift+Tab',
    { rootSelected: true },
    { type: 'addChild', side: 'left' },
    '⇧Tab — Add left child',
    true,
  ],
  ['Shift+Tab elsewhere', 'Shift+Tab', {}, { type: 'addChild', side: null }, 'Tab — Add child', true],
  ['Insert', 'Insert', {}, { type: 'addChild', side: null }, 'Ins — Add child', true],
  ['Enter', 'Enter', {}, { type: 'addSibling' }, 'Enter — Add sibling', true],
  [
    'Enter on the root still toasts',
    'Enter',
    { rootSelected: true },
    { type: 'addSibling' },
    'Enter — Add sibling',
    true,
  ],
  ['Ctrl+Enter is no sibling', 'Ctrl+Enter', {}, null, null, false],
  [
    'Delete with a multi-selection',
    'Delete',
    { multiSelection: true },
    { type: 'deleteSelection' },
    'Del — Delete node',
    true,
  ],
  ['Backspace', 'Backspace', {}, { type: 'deleteNode' }, 'Del — Delete node', true],
  ['Alt+K by its physical key', 'Alt+˚@KeyK', {}, { type: 'chooseImage' }, 'Alt+K — Add image', true],
  ['F2', 'F2', {}, { type: 'beginTextEdit' }, 'F2 — Rename', true],
  ['F3', 'F3', {}, { type: 'openNotes', focusEditor: false }, 'F3 — Notes', true],
  ['Ctrl+K', 'Ctrl+k', {}, { type: 'openVaultLink' }, null, true],
  ['Ctrl+Shift+K', 'Ctrl+Shift+K', {}, { type: 'openVaultLink' }, null, true],
  ['Ctrl+K without vault links', 'Ctrl+k', { vaultLinksOffered: false }, null, null, false],
  ['Ctrl+E', 'Ctrl+e', {}, { type: 'openNotes', focusEditor: true }, 'Ctrl+E — Edit notes', true],
  ['F4', 'F4', {}, { type: 'toggleColourPicker' }, 'F4 — Colour', true],
  ['F5 switching on', 'F5', {}, { type: 'toggleFocusMode' }, 'F5 — Focus on', true],
  ['F5 switching off', 'F5', { focusMode: true }, { type: 'toggleFocusMode' }, 'F5 — Focus off', true],
  ['Shift+F', 'Shift+F', {}, { type: 'toggleFocusMode' }, 'F — Focus on', true],
  ['F1', 'F1', {}, { type: 'toggleShortcuts' }, 'F1 — Shortcuts', true],
  ['F6', 'F6', {}, { type: 'chooseAttachments' }, 'F6 — Attach encrypted file', true],
  ['F7', 'F7', {}, { type: 'openVaultFiles', tab: 'attachments' }, 'F7 — Vault files', true],
  ['F7 without the vault dialog', 'F7', { vaultDialogOffered: false }, null, null, false],
  ['Shift+F8 published', 'Shift+F8', { published: true }, { type: 'republish' }, '⇧F8 — Republishing', true],
  ['Shift+F8 not published', 'Shift+F8', {}, { type: 'openVaultFiles', tab: 'publish' }, '⇧F8 — Publish', true],
  ['F8', 'F8', {}, { type: 'openVaultFiles', tab: 'shares' }, 'F8 — Share exports', true],
  ['Escape', 'Escape', {}, { type: 'escape' }, null, false],
  ['Ctrl+C copies branches', 'Ctrl+c', {}, { type: 'copyBranches', cut: false }, null, true],
  ['Ctrl+X cuts branches', 'Ctrl+x', {}, { type: 'copyBranches', cut: true }, null, true],
  ['Ctrl+C over selected text is the browser’s', 'Ctrl+c', { textSelected: true }, null, null, false],
  ['Super+C on Linux is no copy', 'Meta+c', {}, null, null, false],
  ['F9', 'F9', {}, { type: 'undo' }, 'Undo', true],
  ['Ctrl+Z', 'Ctrl+z', {}, { type: 'undo' }, 'Undo', true],
  ['Ctrl+Shift+Z', 'Ctrl+Shift+Z', {}, { type: 'redo' }, 'Redo', true],
  ['Ctrl+Y', 'Ctrl+y', {}, { type: 'redo' }, 'Redo', true],
  ['F10', 'F10', {}, { type: 'redo' }, 'Redo', true],
  [
    'Space with a multi-selection',
    'Space',
    { multiSelection: true },
    { type: 'toggleFold', selection: true },
    'Space — Fold / Unfold',
    true,
  ],
  ['Home', 'Home', {}, { type: 'selectRoot' }, 'Home — Root', true],
  ['Shift+C acts like c', 'Shift+C', {}, { type: 'cycleCheckbox' }, 'C — Checkbox', true],
  ['p', 'p', {}, { type: 'cycleProgress' }, 'P — Progress', true],
  ['i', 'i', {}, { type: 'toggleIconPicker' }, 'I — Icons', true],
  ['d', 'd', {}, { type: 'toggleDates' }, 'D — Dates', true],
  ['u', 'u', {}, { type: 'toggleWebLinks' }, 'U — URL', true],
  ['Shift+R acts like r', 'Shift+R', {}, { type: 'resetPosition', selection: false }, 'R — Reset pos', true],
  [
    'r with a multi-selection',
    'r',
    { multiSelection: true },
    { type: 'resetPosition', selection: true },
    'R — Reset pos',
    true,
  ],
  ['Ctrl+Shift+R', 'Ctrl+Shift+R', {}, { type: 'resetAllPositions' }, 'Reset all positions', true],
  ['t', 't', {}, { type: 'toggleLabels' }, 'T — Labels', true],
  ['a on the root', 'a', { rootSelected: true }, { type: 'autoAlign' }, 'A — Auto-align all', true],
  ['a elsewhere', 'a', {}, { type: 'autoAlign' }, 'A — Auto-align subtree', true],
  ['Ctrl+F', 'Ctrl+f', {}, { type: 'openSearch' }, null, true],
  [
    'Shift+ArrowDown extends',
    'Shift+ArrowDown',
    {},
    { type: 'navigate', direction: 'ArrowDown', extend: true },
    null,
    true,
  ],
  [
    'Alt+ArrowLeft navigates',
    'Alt+ArrowLeft',
    {},
    { type: 'navigate', direction: 'ArrowLeft', extend: false },
    null,
    true,
  ],
  ['+', '+', {}, { type: 'zoom', delta: 0.15 }, null, true],
  ['Ctrl+- zooms, not the page', 'Ctrl+-', {}, { type: 'zoom', delta: -0.15 }, null, true],
  ['b does nothing', 'b', {}, null, null, false],
  // On a Mac, the Command keys the panel shows answer Command.
  ['Mac: Command+C copies', 'Meta+c', mac, { type: 'copyBranches', cut: false }, null, true],
  ['Mac: Control+C is not the copy key', 'Ctrl+c', mac, null, null, false],
  ['Mac: Command+Z', 'Meta+z', mac, { type: 'undo' }, 'Undo', true],
  ['Mac: Command+Shift+Z', 'Meta+Shift+Z', mac, { type: 'redo' }, 'Redo', true],
  ['Mac: Command+Y', 'Meta+y', mac, { type: 'redo' }, 'Redo', true],
  ['Mac: Command+Shift+R', 'Meta+Shift+R', mac, { type: 'resetAllPositions' }, 'Reset all positions', true],
  ['Mac: Command+F', 'Meta+f', mac, { type: 'openSearch' }, null, true],
  ['Linux: Super+Z does nothing', 'Meta+z', {}, null, null, false],
  ['Mac: Command+Enter renames', 'Meta+Enter', mac, { type: 'beginTextEdit' }, '⌘Enter — Rename', true],
  [
    'Mac: Command+Shift+K opens the notes',
    'Meta+Shift+K',
    mac,
    { type: 'openNotes', focusEditor: false },
    '⌘⇧K — Notes',
    true,
  ],
  ['Mac: Command+K links a vault', 'Meta+k', mac, { type: 'openVaultLink' }, null, true],
  ['Mac: Control+Shift+K links a vault', 'Ctrl+Shift+K', mac, { type: 'openVaultLink' }, null, true],
  ['Mac: Command+O', 'Meta+o', mac, { type: 'chooseAttachments' }, '⌘O — Attach encrypted file', true],
  ['Mac: Command+0', 'Meta+0', mac, { type: 'fitView' }, '⌘0 — Fit to window', true],
  ['Mac: Command+Shift+*', 'Meta+Shift+*@Digit8', mac, { type: 'fitView' }, '⌘⇧* — Fit to window', true],
  [
    'Mac: Command+Shift+1 by its digit key',
    'Meta+Shift+!@Digit1',
    mac,
    { type: 'toggleColourTray' },
    '⌘⇧1 — Toggle colour tray',
    true,
  ],
  ['Mac: Command+/', 'Meta+/', mac, { type: 'toggleShortcuts' }, '⌘/ — Shortcuts', true],
  ['Mac: Command+Shift+F', 'Meta+Shift+F', mac, { type: 'toggleFocusMode' }, '⌘⇧F — Focus on', true],
  [
    'Mac: Command+Shift+O',
    'Meta+Shift+O',
    mac,
    { type: 'openVaultFiles', tab: 'attachments' },
    '⌘⇧O — Vault files',
    true,
  ],
  [
    'Mac: Command+Shift+P published',
    'Meta+Shift+P',
    { ...mac, published: true },
    { type: 'republish' },
    '⌘⇧P — Publish',
    true,
  ],
  ['Mac: Command+Shift+H', 'Meta+Shift+H', mac, { type: 'showHistory' }, '⌘⇧H — Version history', true],
  ['Mac: Command+[', 'Meta+[', mac, { type: 'back' }, '⌘[ — Back to lobby', true],
  ['Mac: Command+V is left to the paste event', 'Meta+v', mac, null, null, false],
  ['Mac: Command+Shift+O without the dialog', 'Meta+Shift+O', { ...mac, vaultDialogOffered: false }, null, null, false],
];

describe('editor key decisions', () => {
  it.each(ROWS)('%s', (_name, spec, patch, action, toast, prevented) => {
    const { target, ...state } = patch;
    const decision = onEditorKeyDown(press(spec, target ?? 'map'), { ...BASE, ...state });
    expect(decision).toEqual({ action, toast, preventDefault: prevented });
  });
});
