// The editor's actions, wired: the operations behind every key, button and
// menu row, the key listener, and the state the action table reads to show,
// enable and mark them.
import type { RefObject } from 'react';
import { ROOT_ID, type LayoutMap, type MapEditorSession } from '../../map';
import { isMacPlatform } from '../../shell';
import {
  actionOffered,
  editorActionHandlers,
  findEditorAction,
  runEditorAction,
  type ActionView,
  type EditorActionDeps,
  type EditorActionHandlers,
} from '../actions';
import type { MapCanvasHandle } from '../canvas';
import { useEditorKeys, type DispatchKey, type ShortcutsPanelControl } from '../keyboard';
import type { MapEditorProps } from './mapEditorProps';
import type { TextEditing } from './useTextEditing';

/** What the panels, trays and dialogs around the canvas tell the actions. */
export interface EditorPanels {
  notesOpen: () => boolean;
  iconPickerOpen: boolean;
  colourPickerOpen: boolean;
  labelsOpen: boolean;
  webLinksOpen: boolean;
  vaultLinksOffered: boolean;
  selectedColor: string | null;
  vaultLinkLabel: string | null;
  canPaste: boolean;
  attachmentsAvailable: boolean;
}

export interface EditorCommandDeps {
  session: MapEditorSession;
  canvas: RefObject<MapCanvasHandle | null>;
  layout: LayoutMap;
  focusSet: ReadonlySet<string>;
  select: (id: string, multi: ReadonlySet<string>) => void;
  save: () => void;
  shortcuts: ShortcutsPanelControl;
  openSearch: () => void;
  clipboard: EditorActionDeps['clipboard'];
  text: TextEditing;
  /** Escape: what else closes (export menu, search bar, dialogs, context menu). */
  onEscape: () => void;
  panels: EditorPanels;
  /** The operations of the parts around the canvas (notes, pickers, dialogs, file choosers). */
  extra: EditorActionHandlers;
  props: MapEditorProps;
  latest: { readonly current: MapEditorProps };
}

export interface EditorCommands {
  handlers: EditorActionHandlers;
  actionView: ActionView;
  /** Whether this editor offers an action: keys of features it lacks are advertised nowhere. */
  offered: (id: string) => boolean;
  runAction: (id: string) => void;
  dispatchKey: DispatchKey;
}

export function useEditorCommands(d: EditorCommandDeps): EditorCommands {
  const { session, props, latest, panels } = d;
  const handlers = editorActionHandlers({
    session,
    canvas: () => d.canvas.current,
    layout: () => d.layout,
    focusSet: () => d.focusSet,
    select: d.select,
    save: d.save,
    shortcuts: d.shortcuts,
    openSearch: d.openSearch,
    clipboard: d.clipboard,
    typing: d.text.typing,
    onEscape: d.onEscape,
    onBack: props.onBack,
    onShowHistory: props.version.onShowHistory,
    onCloseHistory: () => {
      if (latest.current.version.historyOpen) latest.current.version.onShowHistory?.();
    },
    openVaultFiles: props.onOpenSecurePanel,
    extra: { ...d.extra, ...props.actionHandlers },
  });

  const dispatchKey = useEditorKeys(
    () => ({
      blocked: Boolean(latest.current.version.historyOpen),
      historyOpen: Boolean(latest.current.version.historyOpen),
      notesOpen: panels.notesOpen(),
      editingText: d.text.current() !== null,
      iconPickerOpen: panels.iconPickerOpen,
      colourPickerOpen: panels.colourPickerOpen,
      labelsOpen: panels.labelsOpen,
      rootSelected: session.selectedId === ROOT_ID,
      multiSelection: session.multiSelection.size > 0,
      focusMode: session.focusMode,
      vaultLinksOffered: panels.vaultLinksOffered,
      vaultDialogOffered: Boolean(latest.current.onOpenSecurePanel),
      published: false,
      republishOffered: false,
    }),
    handlers,
    { isMac: props.mac, intercept: d.text.intercept },
  );
  const offered = (id: string) => actionOffered(id, handlers);

  const actionView: ActionView = {
    mac: Boolean(props.mac ?? isMacPlatform),
    canUndo: session.history.canUndo(),
    canRedo: session.history.canRedo(),
    canPaste: panels.canPaste,
    rootSelected: session.selectedId === ROOT_ID,
    multiSelection: session.multiSelection.size > 0,
    focusMode: session.focusMode,
    selectedColor: panels.selectedColor,
    fileCount: 0,
    fileNames: [],
    vaultLinkLabel: panels.vaultLinkLabel,
    labelsOpen: panels.labelsOpen,
    webLinksOpen: panels.webLinksOpen,
    vaultLinksOffered: panels.vaultLinksOffered,
    vaultDialogOffered: Boolean(props.onOpenSecurePanel),
    attachmentsAvailable: panels.attachmentsAvailable,
    published: false,
    publishBusy: false,
    republishOffered: false,
    historyOpen: Boolean(props.version.historyOpen),
    selectedChecked: session.nodeById(session.selectedId)?.checked ?? null,
  };
  const runAction = (id: string) => {
    const action = findEditorAction(id)?.perform(actionView);
    if (action) runEditorAction(handlers, action);
  };
  return { handlers, actionView, offered, runAction, dispatchKey };
}
