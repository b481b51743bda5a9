import { editorActions, findEditorAction, type ActionState, type KeyContext } from '../actions';
import type { EditorKeyAction, NavDirection } from '../actions/editorKeyAction';
import { formatKeyCombo, splitCombo } from './formatKeys';
import { TOAST } from './messages';

/** Where the key was pressed, as far as the editor cares. */
export type KeyTarget =
  /** The canvas, or nothing in particular (the page body). */
  | 'map'
  /** An input element or a text area. */
  | 'textField'
  /** The notes panel's note editor. */
  | 'noteEditor'
  /** A focused button, link, select or other editable element: its keys are its own. */
  | 'control';

export interface EditorKeyInput {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  target: KeyTarget;
}

/** The editor's state as the key handler sees it at the moment of the key. */
export interface EditorKeyState extends KeyContext {
  /** A modal dialog or the version panel is open: the map takes no keys. */
  blocked: boolean;
  /** The version panel is open with no dialog over it: "Escape" closes it. */
  historyOpen?: boolean;
  notesOpen: boolean;
  editingText: boolean;
  iconPickerOpen: boolean;
  colourPickerOpen: boolean;
  labelsOpen: boolean;
}

/** What choosing a command by its id depends on. */
export type CommandActionState = ActionState;

export interface KeyDecision {
  action: EditorKeyAction | null;
  toast: string | null;
  preventDefault: boolean;
}

export const NO_DECISION: KeyDecision = Object.freeze({ action: null, toast: null, preventDefault: false });

const act = (action: EditorKeyAction, toast: string | null = null): KeyDecision => ({
  action,
  toast,
  preventDefault: true,
});

const ARROWS = new Set<string>(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);

/**
 * The page-level key listener's decision: text fields take their own keys
 * (only Control or Command with S saves), Control or Command with "s"
 * saves the map, everything else goes to the editor key handler.
 */
export function onEditorKeyDown(e: EditorKeyInput, state: EditorKeyState): KeyDecision {
  const mod = e.ctrlKey || e.metaKey;
  if (state.blocked) {
    // The browser's own "save page" never opens over the editor, whatever covers the map.
    if (mod && !e.altKey && (e.key === 's' || e.key === 'S'))
      return { action: null, toast: null, preventDefault: true };
    if (e.key === 'Escape' && state.historyOpen) return act({ type: 'closeHistory' });
    return NO_DECISION;
  }
  if (e.target === 'textField') {
    if (mod && (e.key === 's' || e.key === 'S'))
      return act(state.notesOpen ? { type: 'saveNotes' } : { type: 'saveMap' });
    return NO_DECISION;
  }
  if (mod && e.key === 's') return act({ type: 'saveMap' }, TOAST.save);
  // A focused control (a toolbar button, a link, a select) keeps Enter,
  // Space, Tab and the rest for itself.
  // The notes panel's own save keys still work from its buttons.
  if (e.target === 'control' && !state.notesOpen) return NO_DECISION;
  return handleEditorKey(e, state);
}

/** The editor key handler: the open modal states first, then the key table. */
export function handleEditorKey(e: EditorKeyInput, state: EditorKeyState): KeyDecision {
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key;
  const lower = key.length === 1 ? key.toLowerCase() : key;

  if (state.notesOpen) {
    if (mod && (key === 'Enter' || lower === 's')) return act({ type: 'saveNotes' }, TOAST.notesSaved);
    return NO_DECISION;
  }
  if (state.editingText) {
    return key === 'Escape' ? act({ type: 'cancelTextEdit' }) : NO_DECISION;
  }
  if (state.iconPickerOpen) {
    return key === 'Escape' ? act({ type: 'closeIconPicker' }) : NO_DECISION;
  }
  if (state.colourPickerOpen) {
    return key === 'Escape' ? act({ type: 'closeColourPicker' }) : NO_DECISION;
  }

  // The main rows come from the action table, tried in its order; Escape
  // and the arrows are the handler's own.
  for (const action of editorActions) {
    for (const keyRow of action.keys ?? []) {
      if (!keyRow.test(e, state)) continue;
      const found = action.perform(state);
      if (!found) continue;
      return act(found, typeof keyRow.toast === 'function' ? keyRow.toast(state) : keyRow.toast);
    }
  }
  if (key === 'Escape') return { action: { type: 'escape' }, toast: null, preventDefault: false };
  if (ARROWS.has(key)) return act({ type: 'navigate', direction: key as NavDirection, extend: e.shiftKey });
  if (state.isMac && e.metaKey) return macCommandKey(e, state);
  return NO_DECISION;
}

// Commands whose Command keys already have their own meaning (the paste
// event, the save step, the copy row) never come from the fallback.
const NOT_FROM_FALLBACK = new Set(['edit.paste', 'edit.copy', 'edit.cut', 'file.save']);

/** Every Command combination either scheme shows, with its command id. */
const MOD_COMBOS: ReadonlyArray<readonly [string, string]> = editorActions.flatMap((command) =>
  NOT_FROM_FALLBACK.has(command.id)
    ? []
    : [...new Set([...command.freemind, ...command.mac])]
        .filter((combo) => splitCombo(combo).modifiers.includes('Mod'))
        .map((combo) => [combo, command.id] as const),
);

/** Does a key event press this combination? Mod is Command on a Mac, Control elsewhere. */
export function comboMatches(combo: string, e: Omit<EditorKeyInput, 'target'>, mac: boolean): boolean {
  const { modifiers, key } = splitCombo(combo);
  const mod = modifiers.includes('Mod');
  if ((mac ? e.metaKey : e.ctrlKey) !== mod) return false;
  if (mac && e.ctrlKey) return false;
  if (e.altKey !== modifiers.includes('Alt')) return false;
  const shift = modifiers.includes('Shift');
  if (/^Key[A-Z]$/.test(key)) return e.code === key && e.shiftKey === shift;
  if (/^[A-Za-z]$/.test(key)) return e.key.toLowerCase() === key.toLowerCase() && e.shiftKey === shift;
  if (/^[0-9]$/.test(key)) {
    return (e.key === key || e.code === `Digit${key}` || e.code === `Numpad${key}`) && e.shiftKey === shift;
  }
  if (key === 'Plus') return e.key === '+';
  if (key === 'Space') return e.key === ' ' && e.shiftKey === shift;
  // A symbol carries its own Shift on most layouts ("*" is Shift+8): only the character counts.
  if (key.length === 1) return e.key === key;
  return e.key === key && e.shiftKey === shift;
}

/** On a Mac, the Command keys the shortcuts panel shows and no row above serves. */
function macCommandKey(e: EditorKeyInput, state: EditorKeyState): KeyDecision {
  for (const [combo, id] of MOD_COMBOS) {
    if (!comboMatches(combo, e, true)) continue;
    const found = commandAction(id, state);
    if (!found) return NO_DECISION;
    const command = editorActions.find((c) => c.id === id);
    const keys = formatKeyCombo(combo, true);
    if (found.type === 'openVaultLink' || found.type === 'openSearch' || !command) return act(found);
    if (found.type === 'toggleFocusMode') return act(found, `${keys} — Focus ${state.focusMode ? 'off' : 'on'}`);
    return act(found, `${keys} — ${command.label}`);
  }
  return NO_DECISION;
}

/**
 * The operation behind a command id of the shortcut table, as the menu and
 * the Command keys run it; null for a command the editor does not offer now.
 */
export function commandAction(id: string, state: CommandActionState): EditorKeyAction | null {
  return findEditorAction(id)?.perform(state) ?? null;
}
