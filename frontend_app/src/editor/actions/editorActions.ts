// The editor's actions, each one object: its id, label, shortcuts-panel
// group, keys in both schemes and what it asks the editor to do in the
// current state. The shortcuts panel, the overflow menu's key column, the
// Command-key fallback and the status bar's hint all read this one table;
// an action whose operation this editor does not offer yet shows nowhere.
import { ZOOM_STEP } from '../canvas/constants';
import type { EditorActionHandlers, EditorKeyAction } from './editorKeyAction';

export type ActionGroup = 'Nodes' | 'Format' | 'View' | 'Edit' | 'Find' | 'File';

export const ACTION_GROUPS: readonly ActionGroup[] = ['Nodes', 'Format', 'View', 'Edit', 'Find', 'File'];

/** What choosing an action depends on. */
export interface ActionState {
  rootSelected: boolean;
  /** The multi-selection is not empty. */
  multiSelection: boolean;
  vaultLinksOffered: boolean;
  vaultDialogOffered: boolean;
  published: boolean;
  republishOffered: boolean;
}

export interface EditorAction {
  id: string;
  label: string;
  group: ActionGroup;
  freemind: readonly string[];
  mac: readonly string[];
  /** The operation in this state; null when the action is not offered now. */
  perform: (state: ActionState) => EditorKeyAction | null;
  /** Its piece of the status bar's key hint, if it has one. */
  hint?: string;
}

const a = (
  id: string,
  label: string,
  group: ActionGroup,
  freemind: readonly string[],
  mac: readonly string[],
  perform: (state: ActionState) => EditorKeyAction | null,
  hint?: string,
): EditorAction =>
  Object.freeze({
    id,
    label,
    group,
    freemind: Object.freeze([...freemind]),
    mac: Object.freeze([...mac]),
    perform,
    hint,
  });

const always = (action: EditorKeyAction) => () => action;

/** Every action, in the shortcuts panel's order. */
export const editorActions: readonly EditorAction[] = Object.freeze([
  a(
    'node.addChild',
    'Add child',
    'Nodes',
    ['Tab', 'Insert'],
    ['Tab'],
    always({ type: 'addChild', side: null }),
    'Tab=child',
  ),
  a('node.addLeftChild', 'Add left child (root)', 'Nodes', ['Shift+Tab'], ['Shift+Tab'], (s) => ({
    type: 'addChild',
    side: s.rootSelected ? 'left' : null,
  })),
  a('node.addSibling', 'Add sibling', 'Nodes', ['Enter'], ['Enter'], always({ type: 'addSibling' }), 'Enter=sibling'),
  a('node.delete', 'Delete node', 'Nodes', ['Delete', 'Backspace'], ['Delete', 'Backspace'], (s) => ({
    type: s.multiSelection ? 'deleteSelection' : 'deleteNode',
  })),
  a('node.rename', 'Rename', 'Nodes', ['F2'], ['Mod+Enter'], always({ type: 'beginTextEdit' }), 'F2=rename'),
  a(
    'node.notesToggle',
    'Notes',
    'Nodes',
    ['F3'],
    ['Mod+Shift+KeyK'],
    always({ type: 'openNotes', focusEditor: false }),
  ),
  a('node.notesOpen', 'Edit notes', 'Nodes', ['Mod+E'], ['Mod+E'], always({ type: 'openNotes', focusEditor: true })),
  a('node.addImage', 'Add image', 'Nodes', ['Alt+KeyK'], ['Alt+KeyK'], always({ type: 'chooseImage' }), 'Alt+K=image'),
  a(
    'node.attachFile',
    'Attach encrypted file',
    'Nodes',
    ['F6'],
    ['Mod+O'],
    always({ type: 'chooseAttachments' }),
    'F6=attach file',
  ),
  a('node.linkVault', 'Link to a vault', 'Nodes', ['Mod+K'], ['Mod+K'], (s) =>
    s.vaultLinksOffered ? { type: 'openVaultLink' } : null,
  ),
  a(
    'node.fold',
    'Fold / Unfold',
    'Nodes',
    ['Space'],
    ['Space'],
    (s) => ({ type: 'toggleFold', selection: s.multiSelection }),
    'Space=fold',
  ),
  a('node.resetPosition', 'Reset position', 'Nodes', ['R'], ['R'], (s) => ({
    type: 'resetPosition',
    selection: s.multiSelection,
  })),
  a(
    'node.resetAllPositions',
    'Reset all positions',
    'Nodes',
    ['Mod+Shift+R'],
    ['Mod+Shift+R'],
    always({ type: 'resetAllPositions' }),
  ),
  a('node.autoAlign', 'Auto-align subtree', 'Nodes', ['A'], ['A'], always({ type: 'autoAlign' })),
  a('node.colour', 'Colour picker', 'Format', ['F4'], ['B'], always({ type: 'toggleColourPicker' })),
  a('node.icons', 'Icons', 'Format', ['I'], ['I'], always({ type: 'toggleIconPicker' }), 'I=icon'),
  a('node.checkbox', 'Checkbox', 'Format', ['C'], ['C'], always({ type: 'cycleCheckbox' }), 'C=check'),
  a('node.progress', 'Progress', 'Format', ['P'], ['P'], always({ type: 'cycleProgress' }), 'P=progress'),
  a('node.dates', 'Dates', 'Format', ['D'], ['D'], always({ type: 'toggleDates' }), 'D=date'),
  a('node.url', 'URL', 'Format', ['U'], ['U'], always({ type: 'toggleWebLinks' })),
  a('node.labels', 'Labels', 'Format', ['T'], ['T'], always({ type: 'toggleLabels' })),
  a('view.root', 'Go to root', 'View', ['Home'], ['H'], always({ type: 'selectRoot' })),
  a('view.focusMode', 'Focus mode', 'View', ['F5', 'F'], ['Mod+Shift+F'], always({ type: 'toggleFocusMode' })),
  a(
    'view.zoomIn',
    'Zoom in',
    'View',
    ['Plus', 'Alt+ArrowDown'],
    ['Mod+Plus'],
    always({ type: 'zoom', delta: ZOOM_STEP }),
  ),
  a('view.zoomOut', 'Zoom out', 'View', ['-', 'Alt+ArrowUp'], ['Mod+-'], always({ type: 'zoom', delta: -ZOOM_STEP })),
  a('view.zoomFit', 'Fit to window', 'View', ['Mod+0'], ['Mod+Shift+*'], always({ type: 'fitView' })),
  a(
    'view.colourTray',
    'Toggle colour tray',
    'View',
    ['Mod+Shift+1'],
    ['Mod+Shift+1'],
    always({ type: 'toggleColourTray' }),
  ),
  a('view.iconTray', 'Toggle icon tray', 'View', ['Mod+Shift+2'], ['Mod+Shift+2'], always({ type: 'toggleIconTray' })),
  a('edit.undo', 'Undo', 'Edit', ['F9', 'Mod+Z'], ['Mod+Z'], always({ type: 'undo' })),
  a('edit.redo', 'Redo', 'Edit', ['F10', 'Mod+Y', 'Mod+Shift+Z'], ['Mod+Shift+Z'], always({ type: 'redo' })),
  a('edit.copy', 'Copy branch', 'Edit', ['Mod+C'], ['Mod+C'], always({ type: 'copyBranches', cut: false })),
  a('edit.cut', 'Cut branch', 'Edit', ['Mod+X'], ['Mod+X'], always({ type: 'copyBranches', cut: true })),
  a('edit.paste', 'Paste as child', 'Edit', ['Mod+V'], ['Mod+V'], always({ type: 'paste' })),
  a('find.search', 'Search', 'Find', ['Mod+F'], ['Mod+F'], always({ type: 'openSearch' }), 'Ctrl+F=search'),
  a('find.shortcuts', 'Shortcuts', 'Find', ['F1'], ['Mod+/'], always({ type: 'toggleShortcuts' })),
  a('file.save', 'Save', 'File', ['Mod+S'], ['Mod+S'], always({ type: 'saveMap' })),
  a('vault.files', 'Vault files', 'File', ['F7'], ['Mod+Shift+O'], (s) =>
    s.vaultDialogOffered ? { type: 'openVaultFiles', tab: 'attachments' } : null,
  ),
  a('vault.shares', 'Share exports', 'File', ['F8'], ['Mod+Shift+S'], (s) =>
    s.vaultDialogOffered ? { type: 'openVaultFiles', tab: 'shares' } : null,
  ),
  a('vault.history', 'Version history', 'File', ['Mod+Shift+H'], ['Mod+Shift+H'], always({ type: 'showHistory' })),
  a('vault.publish', 'Publish', 'File', ['Shift+F8'], ['Mod+Shift+P'], (s) => {
    if (!s.vaultDialogOffered) return null;
    return s.published && s.republishOffered ? { type: 'republish' } : { type: 'openVaultFiles', tab: 'publish' };
  }),
  a('nav.back', 'Back to lobby', 'File', ['Alt+ArrowLeft'], ['Mod+['], always({ type: 'back' })),
]);

const byId = new Map(editorActions.map((action) => [action.id, action]));

export function findEditorAction(id: string): EditorAction | undefined {
  return byId.get(id);
}

// The status bar's hint, in its fixed order; "Space=fold" sits between the file keys and the checkbox.
const HINT_ORDER = [
  'node.addChild',
  'node.addSibling',
  'node.rename',
  'node.attachFile',
  'node.addImage',
  'node.fold',
  'node.checkbox',
  'node.progress',
  'node.icons',
  'node.dates',
  'find.search',
];

/** A state in which every action that can be offered is: to ask whether the editor has its operation at all. */
const EVERYTHING: ActionState = {
  rootSelected: true,
  multiSelection: false,
  vaultLinksOffered: true,
  vaultDialogOffered: true,
  published: false,
  republishOffered: false,
};

/**
 * Whether the editor offers the action: it has an operation for what the
 * action asks. Absent operations belong to features not built into this
 * editor; their keys do nothing, so nothing may advertise them.
 */
export function actionOffered(id: string, handlers: EditorActionHandlers, state: ActionState = EVERYTHING): boolean {
  const action = byId.get(id)?.perform(state);
  return Boolean(action && handlers[action.type]);
}

/** The status bar's key hint, with only the keys the editor offers. */
export function statusHint(offered: (id: string) => boolean = () => true): string {
  return HINT_ORDER.filter(offered)
    .map((id) => byId.get(id)?.hint)
    .filter((h): h is string => Boolean(h))
    .join(' · ');
}
