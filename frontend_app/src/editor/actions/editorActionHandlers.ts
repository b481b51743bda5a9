import { ROOT_ID, runCommand, type CommandOutcome, type LayoutMap, type MapEditorSession } from '../../map';
import { useInterfaceStore } from '../../shell';
import { EDIT_AFTER_ADD_MS } from '../canvas/constants';
import { toggleFocusMode } from '../canvas/focusSet';
import type { EditorActionHandlers, VaultFilesTab } from './editorKeyAction';
import { navigateSelection } from './spatialNavigation';

/** The editor parts the key and toolbar operations reach. */
export interface EditorActionDeps {
  session: MapEditorSession;
  /** The canvas's imperative side (zoom about its centre, fit, text editing). */
  canvas: () => {
    fitView(): void;
    zoomAtCentre(delta: number): void;
    beginTextEdit(nodeId: string): void;
    cancelTextEdit(): void;
  } | null;
  /** The layout the canvas draws (arrow navigation picks from its boxes). */
  layout: () => LayoutMap;
  focusSet: () => ReadonlySet<string>;
  /** Sets the selection the way a canvas click does (the host redraws and reports it). */
  select: (selectedId: string, multiSelection: ReadonlySet<string>) => void;
  save: () => void;
  /** The shortcuts panel (its key shows and hides it; Escape hides it). */
  shortcuts: { toggle(): void; hide(): void };
  openSearch: () => void;
  clipboard?: {
    copyBranches(ids: Iterable<string>, cut: boolean): unknown;
    pasteBranches(targetId: string): Promise<unknown>;
  } | null;
  /** Escape: what else closes (export menu, search bar, context menu, labels, attach sheet). */
  onEscape?: () => void;
  onBack?: () => void;
  onShowHistory?: () => void;
  openVaultFiles?: (tab: VaultFilesTab) => void;
  republish?: () => void;
  onCloseHistory?: () => void;
  /** Keys typed from an add until the new node's field has the focus are held for it. */
  typing?: { hold(): void; editStarted(): void };
  /** Operations of other parts of the editor (notes, pickers, dialogs, file choosers). */
  extra?: EditorActionHandlers;
}

/** Starts editing a node just added, shortly after its commit, as the canvas expects. */
function editAdded(deps: EditorActionDeps, outcome: CommandOutcome | null): void {
  const id = outcome?.startEditing;
  if (!id) return;
  deps.typing?.hold();
  setTimeout(() => {
    deps.canvas()?.beginTextEdit(id);
    deps.typing?.editStarted();
  }, EDIT_AFTER_ADD_MS);
}

/** The editor's operations behind the keys, the toolbar and the overflow menu. */
export function editorActionHandlers(deps: EditorActionDeps): EditorActionHandlers {
  const { session } = deps;
  const handlers: EditorActionHandlers = {
    saveMap: () => deps.save(),
    addChild: ({ side }) => editAdded(deps, runCommand(session, 'addChild', session.selectedId, side)),
    addSibling: () => editAdded(deps, runCommand(session, 'addSibling', session.selectedId)),
    deleteNode: () => void runCommand(session, 'delete', session.selectedId),
    deleteSelection: () => void runCommand(session, 'deleteSelection'),
    // The field takes the focus a moment after the edit starts (F2): keys
    // typed meanwhile are held for it, as after an add.
    beginTextEdit: () => {
      deps.typing?.hold();
      deps.canvas()?.beginTextEdit(session.selectedId);
      deps.typing?.editStarted();
    },
    cancelTextEdit: () => deps.canvas()?.cancelTextEdit(),
    toggleFocusMode: () => {
      const next = toggleFocusMode(session, session.selectedId);
      session.setFocus(next.focusMode, next.focusAnchorId);
    },
    toggleShortcuts: () => deps.shortcuts.toggle(),
    escape: () => {
      deps.shortcuts.hide();
      deps.onEscape?.();
      if (session.multiSelection.size > 0) deps.select(session.selectedId, new Set());
    },
    undo: () => void session.undo(),
    redo: () => void session.redo(),
    toggleFold: ({ selection }) =>
      void (selection
        ? runCommand(session, 'toggleCollapseSelection')
        : runCommand(session, 'toggleCollapse', session.selectedId)),
    selectRoot: () => deps.select(ROOT_ID, session.multiSelection),
    cycleCheckbox: () => void runCommand(session, 'toggleCheckboxSelection'),
    cycleProgress: () => void runCommand(session, 'cycleProgressSelection'),
    resetPosition: ({ selection }) =>
      void (selection
        ? runCommand(session, 'clearPositionsSelection')
        : runCommand(session, 'clearPosition', session.selectedId)),
    resetAllPositions: () => void runCommand(session, 'clearAllPositions'),
    autoAlign: () => void runCommand(session, 'clearBranchPositions', session.selectedId),
    openSearch: () => deps.openSearch(),
    navigate: ({ direction, extend }) => {
      const next = navigateSelection(
        deps.layout(),
        session.selectedId,
        session.multiSelection,
        direction,
        extend,
        deps.focusSet(),
      );
      if (next) deps.select(next.selectedId, next.multiSelection);
    },
    zoom: ({ delta }) => deps.canvas()?.zoomAtCentre(delta),
    fitView: () => deps.canvas()?.fitView(),
    toggleColourTray: () => {
      const store = useInterfaceStore.getState();
      store.setColourTray(!store.colourTrayEnabled);
    },
    toggleIconTray: () => {
      const store = useInterfaceStore.getState();
      store.setIconTray(!store.iconTrayEnabled);
    },
  };
  const clipboard = deps.clipboard;
  if (clipboard) {
    handlers.copyBranches = ({ cut }) => void clipboard.copyBranches(session.selectionIds(), cut);
    handlers.paste = () => void clipboard.pasteBranches(session.selectedId);
  }
  if (deps.onBack) handlers.back = deps.onBack;
  if (deps.onShowHistory) handlers.showHistory = deps.onShowHistory;
  if (deps.onCloseHistory) handlers.closeHistory = deps.onCloseHistory;
  const openVaultFiles = deps.openVaultFiles;
  if (openVaultFiles) handlers.openVaultFiles = ({ tab }) => openVaultFiles(tab);
  if (deps.republish) handlers.republish = deps.republish;
  return { ...handlers, ...deps.extra };
}
