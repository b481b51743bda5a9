// Public face of the editor's actions: the one table every key, button and
// panel is generated from, what an action asks the editor to do, and the
// editor's operations that carry it out (arrow navigation among them).
export {
  ACTION_GROUPS,
  actionOffered,
  contextMenuActions,
  phoneBarActions,
  phoneSheetActions,
  editorActions,
  findEditorAction,
  overflowActions,
  statusHint,
  toolbarActions,
} from './editorActions';
export {
  TOOLBAR_GROUPS,
  type ActionGroup,
  type ActionState,
  type ActionSurfaces,
  type ActionView,
  type ContextMenuPlacement,
  type MenuNodeFacts,
  type PhoneBarPlacement,
  type PhoneSheetPlacement,
  type EditorAction,
  type MenuPlacement,
  type RibbonTab,
  type ToolbarGroup,
  type ToolbarPlacement,
} from './placement';
export { type KeyContext, type KeyPress, type KeyRow } from './keyRows';
export { ACTION_TIP, MENU_TEXT, PHONE_TEXT, TOAST, copyKey, cutKey, focusToast, notesTip, pasteKey } from './messages';
export {
  runEditorAction,
  type EditorActionHandlers,
  type EditorKeyAction,
  type EditorKeyActionType,
  type NavDirection,
  type VaultFilesTab,
} from './editorKeyAction';
export { editorActionHandlers, type EditorActionDeps } from './editorActionHandlers';
export { spatialNavigation, navigateSelection, NAV_CROSS_WEIGHT, NAV_MIN_DISTANCE } from './spatialNavigation';
