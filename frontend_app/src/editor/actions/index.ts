// Public face of the editor's actions: the one table every key, button and
// panel is generated from, and what an action asks the editor to do.
export {
  ACTION_GROUPS,
  actionOffered,
  editorActions,
  findEditorAction,
  statusHint,
  type ActionGroup,
  type ActionState,
  type EditorAction,
} from './editorActions';
export {
  runEditorAction,
  type EditorActionHandlers,
  type EditorKeyAction,
  type EditorKeyActionType,
  type NavDirection,
  type VaultFilesTab,
} from './editorKeyAction';
