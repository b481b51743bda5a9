// Public face of the editor's keyboard layer: key display, the key listener
// and its decisions, the toast and the shortcuts panel. The
// command vocabulary itself is the editor's actions.
export { formatKey, formatKeyCombo, shortcutKeys, shortcutLabel, splitCombo, type KeyScheme } from './formatKeys';
export { showToast, clearToast, splitToast, useToastStore, TOAST_MS } from './toast';
export { ShortcutToast } from './ShortcutToast';
export {
  onEditorKeyDown,
  handleEditorKey,
  commandAction,
  comboMatches,
  NO_DECISION,
  type EditorKeyInput,
  type EditorKeyState,
  type CommandActionState,
  type KeyDecision,
  type KeyTarget,
} from './handleEditorKey';
export {
  runEditorAction,
  type EditorKeyAction,
  type EditorKeyActionType,
  type EditorActionHandlers,
  type NavDirection,
  type VaultFilesTab,
} from '../actions/editorKeyAction';
export { classifyKeyTarget, modalIsOpen, pageHasTextSelection } from './keyTarget';
export { useEditorKeys, type DispatchKey, type EditorKeyOptions, type EditorKeySnapshot } from './useEditorKeys';
export { ShortcutsPanel, type ShortcutsPanelProps } from './ShortcutsPanel';
export { useShortcutsPanel, type ShortcutsPanelControl } from './useShortcutsPanel';
export { dragFloatingPanel, clampPanelPosition, PANEL_EDGE } from './dragFloatingPanel';
export { TOAST, focusToast } from './messages';
export { TypeAhead, holdsKey, typeIntoField, type TypedKey, type TypedOutcome } from './typeAhead';
