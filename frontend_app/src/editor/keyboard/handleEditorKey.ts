import { ZOOM_STEP } from '../canvas/constants';
import { findEditorAction } from '../actions';
import type { EditorKeyAction, NavDirection } from '../actions/editorKeyAction';
import { formatKeyCombo, splitCombo } from './formatKeys';
import { focusToast, TOAST } from './messages';
import { shortcutCommands } from './shortcutCommands';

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
export interface EditorKeyState {
  isMac: boolean;
  /** A modal dialog or the version panel is open: the map takes no keys. */
  blocked: boolean;
  /** The version panel is open with no dialog over it: "Escape" closes it. */
  historyOpen?: boolean;
  notesOpen: boolean;
  editingText: boolean;
  iconPickerOpen: boolean;
  colourPickerOpen: boolean;
  labelsOpen: boolean;
  rootSelected: boolean;
  /** The multi-selection is not empty. */
  multiSelection: boolean;
  focusMode: boolean;
  vaultLinksOffered: boolean;
  vaultDialogOffered: boolean;
  published: boolean;
  republishOffered: boolean;
  /** The page holds a non-blank text selection. */
  textSelected: boolean;
}

/** What choosing a command by its id depends on. */
export type CommandActionState = Pick<
  EditorKeyState,
  'rootSelected' | 'multiSelection' | 'vaultLinksOffered' | 'vaultDialogOffered' | 'published' | 'republishOffered'
>;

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
  // The labels dialog edits the node while it is open; only its own closing
  // keys reach the map.
  if (state.labelsOpen && key !== 'Escape' && !(lower === 't' && !mod)) return NO_DECISION;

  // Undo, redo, reset-all and search answer Control, and on a Mac Command too.
  const ctrlLike = e.ctrlKey || (state.isMac && e.metaKey);
  const copyMod = state.isMac ? e.metaKey : e.ctrlKey;
  const plain = !mod;
  const toggleFocus = (k: 'F5' | 'F') => act({ type: 'toggleFocusMode' }, focusToast(k, state.focusMode));

  if (key === 'Tab' && !e.shiftKey) return act({ type: 'addChild', side: null }, TOAST.addChild);
  if (key === 'Tab' && state.rootSelected) return act({ type: 'addChild', side: 'left' }, TOAST.addLeftChild);
  if (key === 'Tab') return act({ type: 'addChild', side: null }, TOAST.addChild);
  if (key === 'Insert') return act({ type: 'addChild', side: null }, TOAST.insertChild);
  if (key === 'Enter' && plain) return act({ type: 'addSibling' }, TOAST.addSibling);
  if (key === 'Delete' || key === 'Backspace') {
    return act({ type: state.multiSelection ? 'deleteSelection' : 'deleteNode' }, TOAST.deleteNode);
  }
  if (e.altKey && e.code === 'KeyK') return act({ type: 'chooseImage' }, TOAST.addImage);
  if (key === 'F2') return act({ type: 'beginTextEdit' }, TOAST.rename);
  if (key === 'F3') return act({ type: 'openNotes', focusEditor: false }, TOAST.notes);
  // On a Mac, Command+Shift+K is the notes key the panel shows; it is left to the fallback below.
  const macNotesKey = state.isMac && e.metaKey && e.shiftKey;
  if (mod && lower === 'k' && state.vaultLinksOffered && !macNotesKey) return act({ type: 'openVaultLink' });
  if (mod && lower === 'e') return act({ type: 'openNotes', focusEditor: true }, TOAST.editNotes);
  if (key === 'F4') return act({ type: 'toggleColourPicker' }, TOAST.colour);
  if (key === 'F5') return toggleFocus('F5');
  if (lower === 'f' && plain) return toggleFocus('F');
  if (key === 'F1') return act({ type: 'toggleShortcuts' }, TOAST.shortcuts);
  if (key === 'F6') return act({ type: 'chooseAttachments' }, TOAST.attachFile);
  if (key === 'F7' && state.vaultDialogOffered)
    return act({ type: 'openVaultFiles', tab: 'attachments' }, TOAST.vaultFiles);
  if (key === 'F8' && e.shiftKey && state.vaultDialogOffered) {
    return state.published && state.republishOffered
      ? act({ type: 'republish' }, TOAST.republishing)
      : act({ type: 'openVaultFiles', tab: 'publish' }, TOAST.publish);
  }
  if (key === 'F8' && state.vaultDialogOffered)
    return act({ type: 'openVaultFiles', tab: 'shares' }, TOAST.shareExports);
  if (key === 'Escape') return { action: { type: 'escape' }, toast: null, preventDefault: false };
  if (copyMod && !e.shiftKey && !e.altKey && (lower === 'c' || lower === 'x') && !state.textSelected) {
    return act({ type: 'copyBranches', cut: lower === 'x' });
  }
  if (key === 'F9' || (ctrlLike && key === 'z' && !e.shiftKey)) return act({ type: 'undo' }, TOAST.undo);
  if (key === 'F10' || (ctrlLike && key === 'y') || (ctrlLike && e.shiftKey && lower === 'z')) {
    return act({ type: 'redo' }, TOAST.redo);
  }
  if (key === ' ') return act({ type: 'toggleFold', selection: state.multiSelection }, TOAST.fold);
  if (key === 'Home') return act({ type: 'selectRoot' }, TOAST.root);
  if (plain) {
    if (lower === 'c') return act({ type: 'cycleCheckbox' }, TOAST.checkbox);
    if (lower === 'p') return act({ type: 'cycleProgress' }, TOAST.progress);
    if (lower === 'i') return act({ type: 'toggleIconPicker' }, TOAST.icons);
    if (lower === 'd') return act({ type: 'toggleDates' }, TOAST.dates);
    if (lower === 'u') return act({ type: 'toggleWebLinks' }, TOAST.url);
    if (lower === 'r') return act({ type: 'resetPosition', selection: state.multiSelection }, TOAST.resetPosition);
  }
  if (ctrlLike && e.shiftKey && lower === 'r') return act({ type: 'resetAllPositions' }, TOAST.resetAllPositions);
  if (plain && lower === 't') return act({ type: 'toggleLabels' }, TOAST.labels);
  if (plain && lower === 'a') {
    return act({ type: 'autoAlign' }, state.rootSelected ? TOAST.autoAlignAll : TOAST.autoAlignSubtree);
  }
  if (ctrlLike && key === 'f') return act({ type: 'openSearch' });
  if (ARROWS.has(key)) return act({ type: 'navigate', direction: key as NavDirection, extend: e.shiftKey });
  if (key === '+') return act({ type: 'zoom', delta: ZOOM_STEP });
  if (key === '-') return act({ type: 'zoom', delta: -ZOOM_STEP });
  if (state.isMac && e.metaKey) return macCommandKey(e, state);
  return NO_DECISION;
}

// Commands whose Command keys already have their own meaning (the paste
// event, the save step, the copy row) never come from the fallback.
const NOT_FROM_FALLBACK = new Set(['edit.paste', 'edit.copy', 'edit.cut', 'file.save']);

/** Every Command combination either scheme shows, with its command id. */
const MOD_COMBOS: ReadonlyArray<readonly [string, string]> = shortcutCommands.flatMap((command) =>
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
    const command = shortcutCommands.find((c) => c.id === id);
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
