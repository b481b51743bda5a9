// The map editor: the frame (toolbar, search bar, status bar, shortcuts panel,
// toast) around the canvas, the editor's document session, its keys, and the
// autosave rule. The page around it owns opening and saving; the editor tells
// it of every change.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from 'react';
import type { AttachmentContent } from '../attachments';
import type { StoredMapDocument } from '../crypto';
import { saveExportFile, type SaveOutcome } from '../files';
import { exportFileName, exportFormats, type ExportFormat } from '../formats';
import {
  MapEditorSession,
  ROOT_ID,
  type CommandOutcome,
  type MapDocument,
  type NodeAttachment,
  type RootSide,
} from '../map';
import { openExternalLink } from '../links';
import { NotesPanel, useNotesPanel } from '../notes';
import { PictureSizesDialog, usePictures } from '../pictures';
import { isMacPlatform, useDensityFlags, useInterfaceStore, useKeyboardLayout, useThemeStore } from '../shell';
import { useLobbyMeta } from '../vaultMeta';
import { AttachmentPreviewDialog, UploadSheet, useAttachmentPreview, type VaultFilesTab } from '../vaultFiles';
import { browserRecorderEnvironment, RecordingSheet, VoiceRecorder } from '../voice';
import type { VaultRecord } from '../vaults';
import {
  BranchClipboard,
  cancelTextEdit,
  focusSetOf,
  MapCanvas,
  usePhoneLayout,
  type EditingState,
  type MapCanvasHandle,
  type View,
} from './canvas';
import {
  editorActionHandlers,
  modalIsOpen,
  ShortcutsPanel,
  ShortcutToast,
  showToast,
  useEditorKeys,
  useShortcutsPanel,
  TypeAhead,
  typeIntoField,
  type DispatchKey,
  type EditorActionHandlers,
} from './keyboard';
import { mergeDocumentAttachments, mergedAttachmentCount, type NodeAttachmentRefs } from './page/attachmentMerge';
import { SAVED_MESSAGE_MS } from './page/messages';
import { AutosaveScheduler } from './page/autosaveScheduler';
import './styles/editor.css';
import './page/editorFrame.css';
import { actionOffered, findEditorAction, runEditorAction, statusHint, type ActionView } from './actions';
import { useNodeContextMenu } from './contextMenu';
import { PhoneBottom, PhoneTopBar, usePhoneSheets } from './phone';
import {
  CanvasBadges,
  EditorToolbar,
  FileChoosers,
  frameAttributes,
  SAVE_TIP,
  SearchBar,
  StatusBar,
  useSearchBar,
  type FileChoosersHandle,
} from './toolbar';
import { useNodeAttachments } from './useNodeAttachments';
import { TrayFrame, useTrayPickers } from './trays';
import { useNodeDialogs } from './nodeDialogs';
import { exportPdf, exportPng } from '../mapPicture';
import { usePictureExport, type PictureExportDeps } from './usePictureExport';

const EXPORT_FALLBACK = 'mindmap';

export interface LinkableVault {
  id: string;
  title: string;
  record?: VaultRecord;
}

export interface MapEditorProps {
  vaultId: string;
  initialTree: StoredMapDocument;
  externalNodeAttachments: NodeAttachmentRefs;
  title: string;
  onTitleChange: (title: string) => void;
  /** The save road; answers whether the content was stored. */
  onSave: (document: MapDocument, title: string) => Promise<boolean>;
  saving: boolean;
  saveMsg: string | null;
  error: string | null;
  titleChanged: boolean;
  onRenameTitle?: () => void;
  renamingTitle?: boolean;
  versionLabel: string;
  versionTooltip: string;
  /** When the shown version was saved (ISO time): the date on exported pictures. */
  versionSavedAt?: string | null;
  onBack?: () => void;
  onShowHistory?: () => void;
  historyOpen?: boolean;
  onTreeChange?: (document: MapDocument) => void;
  onSelectionChange?: (nodeId: string) => void;
  /** Told whenever unsaved work starts or ends (edits, or a title not yet stored). */
  onPendingChange?: (pending: boolean) => void;
  /**
   * The initial document is what the vault stores now (not an older version
   * loaded for restoring): a save with nothing changed writes no version.
   */
  initialIsStored?: boolean;
  /** The content could not be read as a map: never save it by the autosave rule. */
  autosaveBlocked?: boolean;
  linkableVaults?: LinkableVault[];
  linkableVaultsLoading?: boolean;
  onRequestLinkableVaults?: () => void;
  onOpenVaultLink?: (vaultId: string) => void;
  /** Uploads files for a node (drop, file picker); without it attaching is unavailable. */
  onNodeFileDrop?: (nodeId: string, files: File[]) => Promise<NodeAttachment[]>;
  onOpenNodeAttachment?: (file: NodeAttachment) => Promise<unknown>;
  onFetchNodeAttachmentContent?: (file: NodeAttachment) => Promise<AttachmentContent | null>;
  onDeleteNodeAttachment?: (file: NodeAttachment) => Promise<void>;
  /** Copies a stored file for a copied node; nothing when the copy failed. */
  onCopyNodeAttachment?: (file: NodeAttachment, nodeId: string) => Promise<NodeAttachment | null>;
  onLoadNodeAttachmentPreview?: (file: NodeAttachment) => Promise<string | null>;
  /** Opens the "Vault files" dialog on a tab; without it the dialog is not offered. */
  onOpenSecurePanel?: (tab: VaultFilesTab) => void;
  /** Writes the map in a format and saves it; the base name is the editor's own file name. */
  onExport?: (format: ExportFormat, baseName: string) => Promise<SaveOutcome>;
  /** Shows the shortcuts panel from the start (it also shows when pinned). */
  initialShowShortcuts?: boolean;
  /** Opens the settings on a tab (the toolbar's settings button). */
  onOpenSettings?: (tab: string) => void;
  /** Operations of editor features the page supplies; tests stand in for features not built yet. */
  actionHandlers?: EditorActionHandlers;
  /** Forces the Mac key names and modifiers on or off; by default they follow the platform. */
  mac?: boolean;
  /** Given the editor's session once it exists, for tests and benchmarks that read its state. */
  onSession?: (session: MapEditorSession) => void;
  /** Told when an in-place text edit starts and ends, for tests that read it. */
  onEditingChange?: (editing: EditingState | null) => void;
  /** Shown over the canvas (the sync banner, the version panel). */
  children?: ReactNode;
}

/**
 * The editor's document with the service's attachment references merged in:
 * what the page is told after every change and what a save stores. Both
 * share the live tree, which is never changed in place. A node
 * added and not yet named is left out while its field is open: closing the
 * field without a name drops it, so a save meanwhile must not keep it.
 */
function editorDocument(
  session: MapEditorSession,
  refs: NodeAttachmentRefs,
  stored: boolean,
  editing: EditingState | null,
): MapDocument {
  const document = mergeDocumentAttachments(session.buildMapDocument({ shareTree: true }), refs);
  const unnamed = editing ? cancelTextEdit(document.root, editing) : null;
  if (!editing || !unnamed) return document;
  const selected = document.view_state.selected_node_id;
  return {
    ...document,
    root: unnamed.tree,
    view_state: {
      ...document.view_state,
      selected_node_id: selected === editing.nodeId ? (unnamed.select ?? selected) : selected,
    },
  };
}

/** Pastes into a text field, a text area or editable content stay theirs. */
function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable;
}

/** Redraws whenever the session changes; the session is the only home of what it holds. */
function useSession(session: MapEditorSession): number {
  const subscribe = useCallback((onChange: () => void) => session.subscribe(onChange), [session]);
  return useSyncExternalStore(subscribe, () => session.revision);
}

export function MapEditor(props: MapEditorProps) {
  const { externalNodeAttachments, onPendingChange } = props;
  const countOf = useMemo(() => mergedAttachmentCount(externalNodeAttachments), [externalNodeAttachments]);
  const [session] = useState(() => {
    const opened = new MapEditorSession(props.initialTree);
    opened.attachmentCountOf = countOf;
    return opened;
  });
  useSession(session);
  const onSession = props.onSession;
  useEffect(() => onSession?.(session), [onSession, session]);
  const canvas = useRef<MapCanvasHandle>(null);
  const [editing, setEditingState] = useState<EditingState | null>(null);
  const editingRef = useRef<EditingState | null>(null);
  const [dirty, setDirty] = useState(false);
  const dirtyRef = useRef(false);
  dirtyRef.current = dirty;
  const [revision, bumpRevision] = useReducer((n: number) => n + 1, 0);
  const [failures, setFailures] = useState(0);
  const [notice, setNotice] = useState<string | null>(null);
  // Whether what the vault stores is the document as the editor opened it or last saved it.
  const stored = useRef(props.initialIsStored !== false);
  const autosaveMode = useThemeStore((s) => s.autosaveMode);
  const density = useInterfaceStore((s) => s.densityPreset);
  const flags = useDensityFlags();
  const scheme = useKeyboardLayout();
  const phone = usePhoneLayout();
  const phoneSheets = usePhoneSheets();
  const shortcuts = useShortcutsPanel(props.initialShowShortcuts);
  const [exportMenuOpen, setExportMenuOpen] = useState(false);
  const frame = useRef<HTMLDivElement>(null);
  const choosers = useRef<FileChoosersHandle>(null);
  const trays = useTrayPickers({ session, phone, showToast, frame: () => frame.current });
  const dialogs = useNodeDialogs({
    session,
    phone,
    vaultId: props.vaultId,
    linkableVaults: props.linkableVaults,
    linkableVaultsLoading: props.linkableVaultsLoading,
    onRequestLinkableVaults: props.onRequestLinkableVaults,
    frame: () => frame.current,
  });

  const latest = useRef(props);
  latest.current = props;
  const revisionRef = useRef(revision);
  revisionRef.current = revision;
  const inFlight = useRef(false);

  const nodeAtPoint = useCallback((x: number, y: number) => canvas.current?.nodeAtPoint(x, y) ?? null, []);
  const files = useNodeAttachments(session, externalNodeAttachments, props, nodeAtPoint);
  const userLabels = useLobbyMeta((s) => s.userLabels);
  const notes = useNotesPanel({
    session,
    external: externalNodeAttachments,
    previews: files.previews,
    labels: userLabels,
    upload: props.onNodeFileDrop,
    deleteAttachment: props.onDeleteNodeAttachment,
    openAttachment: props.onOpenNodeAttachment,
    forgetPreview: files.forgetPreview,
    toast: (text) => showToast(text),
  });
  const preview = useAttachmentPreview({
    fetchContent: props.onFetchNodeAttachmentContent,
    saveAttachment: props.onOpenNodeAttachment,
    saveFile: (blob, name) => saveExportFile(blob, name),
    toast: showToast,
  });
  const [sheet, setSheet] = useState<'attach' | 'record' | null>(null);
  const [sizesOpen, setSizesOpen] = useState(false);
  const [recorder] = useState(() => new VoiceRecorder(browserRecorderEnvironment(), (text) => showToast(text)));
  useEffect(() => () => recorder.dispose(), [recorder]);

  useLayoutEffect(() => session.setAttachmentCountOf(countOf), [session, countOf]);

  // Every committed edit, undo and redo marks the map unsaved and reaches the page.
  useEffect(
    () =>
      session.subscribe((_, change) => {
        if (!change.document) return;
        stored.current = false;
        setDirty(true);
        bumpRevision();
        latest.current.onTreeChange?.(
          editorDocument(session, latest.current.externalNodeAttachments, false, editingRef.current),
        );
      }),
    [session],
  );

  // The page hears of the document it starts from, and again whenever the service's references change it.
  useEffect(() => {
    latest.current.onTreeChange?.(editorDocument(session, externalNodeAttachments, false, editingRef.current));
  }, [session, externalNodeAttachments]);

  const pending = dirty || props.titleChanged;
  useEffect(() => {
    onPendingChange?.(pending);
  }, [pending, onPendingChange]);
  useEffect(() => {
    bumpRevision();
  }, [props.title]);

  const noticeSeq = useRef(0);
  const flashNotice = useCallback((text: string) => {
    const seq = ++noticeSeq.current;
    setNotice(text);
    setTimeout(() => {
      if (noticeSeq.current === seq) setNotice(null);
    }, SAVED_MESSAGE_MS);
  }, []);

  const saveNow = useCallback(async () => {
    if (inFlight.current || latest.current.saving) return;
    // Storing the same content again would only push older versions out of the version limit.
    if (!dirtyRef.current && !latest.current.titleChanged && stored.current) {
      flashNotice(SAVE_TIP.clean);
      return;
    }
    inFlight.current = true;
    const startedAt = revisionRef.current;
    try {
      const document = editorDocument(session, latest.current.externalNodeAttachments, true, editingRef.current);
      const saved = await latest.current.onSave(document, latest.current.title);
      // Only a stored save clears the mark, and only when nothing changed meanwhile.
      if (saved) {
        setFailures(0);
        if (revisionRef.current === startedAt || !session.changed) {
          setDirty(false);
          stored.current = true;
        }
        session.markSaved();
      } else {
        setFailures((n) => n + 1);
      }
    } finally {
      inFlight.current = false;
    }
  }, [session, flashNotice]);

  const saveRef = useRef(saveNow);
  saveRef.current = saveNow;
  const [scheduler] = useState(() => new AutosaveScheduler(() => void saveRef.current()));
  useEffect(() => () => scheduler.dispose(), [scheduler]);
  useEffect(() => {
    scheduler.update({
      mode: props.autosaveBlocked ? 'never' : autosaveMode,
      pending,
      saving: props.saving,
      revision,
      failures,
    });
  }, [scheduler, autosaveMode, pending, props.saving, props.autosaveBlocked, revision, failures]);

  const tree = session.tree;
  const layout = useMemo(() => session.layout(tree), [session, tree, session.attachmentCountOf]);
  const focusSet = useMemo(
    () => focusSetOf(tree, session.focusMode, session.focusAnchorId),
    [tree, session.focusMode, session.focusAnchorId],
  );
  const view = useMemo<View>(
    () => ({ pan: { x: session.panX, y: session.panY }, zoom: session.zoom }),
    [session.panX, session.panY, session.zoom],
  );

  const select = useCallback(
    (id: string, multi: ReadonlySet<string>) => {
      session.select(id, multi);
      latest.current.onSelectionChange?.(id);
    },
    [session],
  );

  const searchBar = useSearchBar(tree, (id) => select(id, new Set()));

  // Pasted branches get copies of their stored files; a file whose copy fails is dropped and reported.
  const [clipboard] = useState(
    () =>
      new BranchClipboard({
        currentTree: () => session.tree,
        commit: (outcome) => session.apply(outcome),
        toast: (text) => showToast(text),
        attachments: {
          copyAttachment: async (file, nodeId) => (await latest.current.onCopyNodeAttachment?.(file, nodeId)) ?? null,
          notify: (text) => showToast(text),
        },
      }),
  );
  // Whether a branch was copied is the clipboard's; a copy redraws the toolbar's paste button.
  const [, clipboardChanged] = useReducer((n: number) => n + 1, 0);

  const pictures = usePictures({
    session,
    external: externalNodeAttachments,
    previews: files.previews,
    layout,
    upload: props.onNodeFileDrop,
    openAttachment: (file) => void preview.openAttachment(file),
    toast: (text) => showToast(text),
    clipboard,
    pasteBlocked: () =>
      Boolean(latest.current.historyOpen) || notes.isOpen() || modalIsOpen() || editingRef.current !== null,
    nodeAtPoint,
    nodeElement: (id) => canvas.current?.element()?.querySelector(`g[data-node="${CSS.escape(id)}"]`) ?? null,
    select: (id) => select(id, new Set()),
    isTextTarget,
    isMac: isMacPlatform,
  });
  const onOpenPicture = useCallback(
    (id: string) => {
      select(id, new Set());
      pictures.openFullPicture(id);
    },
    [select, pictures.openFullPicture],
  );

  const [typeAhead] = useState(() => new TypeAhead());
  const dispatchRef = useRef<DispatchKey | null>(null);

  const setEditing = useCallback(
    (next: EditingState | null) => {
      const begins = next !== null && next.nodeId !== editingRef.current?.nodeId;
      editingRef.current = next;
      setEditingState(next);
      latest.current.onEditingChange?.(next);
      // The add reached the page before its edit began: hand over the document without the unnamed node.
      if (begins)
        latest.current.onTreeChange?.(editorDocument(session, latest.current.externalNodeAttachments, false, next));
    },
    [session],
  );
  /** Keys held since the add: into the field in order, what follows back to the editor. */
  const releaseTyping = useCallback(() => {
    if (!typeAhead.holding) return;
    const keys = typeAhead.release();
    let rest = keys;
    const current = editingRef.current;
    if (current && keys.length > 0) {
      const typed = typeIntoField(current.text, keys);
      rest = typed.rest;
      if (typed.end) canvas.current?.endTextEdit(typed.end, typed.text);
      else setEditing({ nodeId: current.nodeId, text: typed.text });
    }
    for (const key of rest) {
      if (typeAhead.take(key)) continue;
      dispatchRef.current?.(key);
    }
  }, [typeAhead, setEditing]);

  const onEditingChange = useCallback(
    (next: EditingState | null) => {
      setEditing(next);
      // An edit that ends before its field took the focus lets the held keys go on.
      if (!next) releaseTyping();
    },
    [setEditing, releaseTyping],
  );

  const pictureDeps = useRef<PictureExportDeps>(null as unknown as PictureExportDeps);
  pictureDeps.current = {
    session,
    liveDrawing: () => canvas.current?.element() ?? null,
    versionLabel: () => latest.current.versionLabel,
    versionSavedAt: () => latest.current.versionSavedAt,
    baseName: () =>
      exportFileName({
        title: latest.current.title,
        fallback: EXPORT_FALLBACK,
        versionLabel: latest.current.versionLabel,
      }),
    toast: showToast,
  };
  const { exportPicture, dialog: pictureDialog } = usePictureExport(pictureDeps);

  const exporting = useMemo(
    () =>
      props.onExport
        ? {
            formats: exportFormats,
            onExportFormat: async (format: ExportFormat) => {
              const baseName = exportFileName({ title: latest.current.title, fallback: EXPORT_FALLBACK });
              const outcome = await latest.current.onExport?.(format, baseName);
              return outcome?.status === 'saved' ? outcome.path : null;
            },
            onExportPng: () => void exportPicture(exportPng),
            onExportPdf: () => void exportPicture(exportPdf),
          }
        : undefined,
    [props.onExport, exportPicture],
  );

  const handlers = editorActionHandlers({
    session,
    canvas: () => canvas.current,
    layout: () => layout,
    focusSet: () => focusSet,
    select,
    save: () => void saveNow(),
    shortcuts,
    openSearch: searchBar.openBar,
    clipboard: {
      copyBranches: (ids, cut) => {
        clipboard.copyBranches(ids, cut);
        clipboardChanged();
      },
      pasteBranches: (targetId) => clipboard.pasteBranches(targetId),
    },
    typing: {
      hold: () => typeAhead.hold(),
      // No edit started (the node is gone): the held keys are the editor's again.
      editStarted: () => {
        if (!editingRef.current) releaseTyping();
      },
    },
    onEscape: () => {
      setExportMenuOpen(false);
      searchBar.hide();
      dialogs.onEscape();
      menu.close();
    },
    onBack: props.onBack,
    onShowHistory: props.onShowHistory,
    onCloseHistory: () => {
      if (latest.current.historyOpen) latest.current.onShowHistory?.();
    },
    openVaultFiles: props.onOpenSecurePanel,
    extra: {
      // The chooser opens in every case; files chosen for the root or without an uploader are dropped.
      // The phone offers its attach sheet instead (camera, library, files, voice).
      chooseAttachments: () => (phone ? setSheet('attach') : choosers.current?.chooseAttachments()),
      openNotes: ({ focusEditor }) => notes.openNotes(session.selectedId, focusEditor),
      saveNotes: () => notes.saveNotes(),
      chooseImage: () => choosers.current?.choosePicture(session.selectedId),
      ...trays.handlers,
      ...dialogs.handlers,
      ...props.actionHandlers,
    },
  });

  const dispatchKey = useEditorKeys(
    () => ({
      blocked: Boolean(latest.current.historyOpen),
      historyOpen: Boolean(latest.current.historyOpen),
      notesOpen: notes.isOpen(),
      editingText: editingRef.current !== null,
      iconPickerOpen: trays.iconPickerOpen,
      colourPickerOpen: trays.colourPickerOpen,
      labelsOpen: dialogs.labelsOpen,
      rootSelected: session.selectedId === ROOT_ID,
      multiSelection: session.multiSelection.size > 0,
      focusMode: session.focusMode,
      vaultLinksOffered: dialogs.vaultLinksOffered,
      vaultDialogOffered: Boolean(latest.current.onOpenSecurePanel),
      published: false,
      republishOffered: false,
    }),
    handlers,
    { isMac: props.mac, intercept: (key) => typeAhead.take(key) },
  );
  dispatchRef.current = dispatchKey;
  // Keys of features this editor does not have yet are advertised nowhere.
  const offered = (id: string) => actionOffered(id, handlers);

  const actionView: ActionView = {
    mac: Boolean(props.mac ?? isMacPlatform),
    canUndo: session.history.canUndo(),
    canRedo: session.history.canRedo(),
    canPaste: clipboard.hasContent,
    rootSelected: session.selectedId === ROOT_ID,
    multiSelection: session.multiSelection.size > 0,
    focusMode: session.focusMode,
    selectedColor: trays.colour,
    fileCount: 0,
    fileNames: [],
    vaultLinkLabel: trays.vaultLinkLabel,
    labelsOpen: dialogs.labelsOpen,
    webLinksOpen: dialogs.webLinksOpen,
    vaultLinksOffered: dialogs.vaultLinksOffered,
    vaultDialogOffered: Boolean(props.onOpenSecurePanel),
    attachmentsAvailable: files.available,
    published: false,
    publishBusy: false,
    republishOffered: false,
    historyOpen: Boolean(props.historyOpen),
    selectedChecked: session.nodeById(session.selectedId)?.checked ?? null,
  };
  const runAction = (id: string) => {
    const action = findEditorAction(id)?.perform(actionView);
    if (action) runEditorAction(handlers, action);
  };
  const menu = useNodeContextMenu({
    session,
    handlers,
    state: actionView,
    canPaste: clipboard.hasContent,
    select,
    setPictureSize: pictures.setPictureSize,
    removePicture: pictures.removePicture,
    openPictureSizes: () => setSizesOpen(true),
    duplicate: {
      copyAttachment: async (file, nodeId) => (await latest.current.onCopyNodeAttachment?.(file, nodeId)) ?? null,
      notify: (text) => showToast(text),
    },
  });

  const onViewChange = useCallback((next: View) => session.setView(next.pan.x, next.pan.y, next.zoom), [session]);
  const onToggleRootSide = useCallback((side: RootSide) => session.toggleRootSide(side), [session]);
  const onCommit = useCallback((outcome: CommandOutcome) => void session.apply(outcome), [session]);
  const onOpenVaultLink = props.onOpenVaultLink;
  const nodeHandlers = useMemo(
    () => ({
      onOpenWebLink: (url: string) => void openExternalLink(url),
      ...(onOpenVaultLink ? { onOpenVault: onOpenVaultLink } : {}),
      onOpenPicture,
    }),
    [onOpenVaultLink, onOpenPicture],
  );

  // A failed save may be repeated from the button; unreadable content is only saved over after an edit.
  const retryable = Boolean(props.error) && !props.autosaveBlocked;

  return (
    <div className="mm-root" ref={frame} {...frameAttributes(density, flags)}>
      {phone && (
        <PhoneTopBar
          title={props.title}
          versionLabel={props.versionLabel}
          versionTooltip={props.versionTooltip}
          save={{
            saving: props.saving,
            error: props.error,
            dirty,
            saveMsg: props.saveMsg,
            retryable,
            onSave: () => void saveNow(),
          }}
        />
      )}
      {!phone && (
        <EditorToolbar
          title={props.title}
          onTitleChange={props.onTitleChange}
          versionLabel={props.versionLabel}
          versionTooltip={props.versionTooltip}
          titleChanged={props.titleChanged}
          onRenameTitle={props.onRenameTitle}
          renamingTitle={props.renamingTitle}
          onBack={props.onBack}
          save={{
            saving: props.saving,
            error: props.error,
            dirty,
            saveMsg: props.saveMsg,
            retryable,
            onSave: () => void saveNow(),
          }}
          state={actionView}
          handlers={handlers}
          scheme={scheme}
          mac={props.mac}
          exporting={exporting}
          exportMenuOpen={exportMenuOpen}
          onExportMenuOpenChange={setExportMenuOpen}
          historyOpen={props.historyOpen}
          onOpenSettings={props.onOpenSettings}
          colourPicker={trays.anchors.colourPicker}
          iconPicker={trays.anchors.iconPicker}
        />
      )}
      {searchBar.open && (
        <SearchBar
          query={searchBar.search.query}
          onQueryChange={searchBar.setQuery}
          matchCount={searchBar.search.matches.length}
          matchIndex={searchBar.search.index}
          onNext={searchBar.next}
          onPrevious={searchBar.previous}
          onClose={searchBar.close}
          inputRef={searchBar.fieldRef}
        />
      )}
      <div className="mm-canvas-area">
        {/* A phone keeps the canvas whole: its property sheet holds the colours and icons. */}
        {phone ? null : (
          <TrayFrame
            colour={trays.colour}
            icons={trays.icons}
            onColour={trays.chooseColour}
            onIcon={trays.chooseIcon}
          />
        )}
        <div
          className="mm-canvas-wrap"
          onDragOver={files.available ? pictures.onDragOver : files.onDragOver}
          onDragLeave={pictures.onDragLeave}
          onDrop={files.available ? pictures.onDrop : files.onDrop}
        >
          {/* Inside the canvas wrap, so it stays below the toolbar however many rows that takes. */}
          <div className="mm-save-status" role="status" aria-live="polite">
            {props.error ? (
              <span className="mm-save-status__error">{props.error}</span>
            ) : props.saveMsg || notice ? (
              <span className="mm-save-status__ok">{props.saveMsg ?? notice}</span>
            ) : null}
          </div>
          <MapCanvas
            ref={canvas}
            tree={tree}
            layout={layout}
            selectedId={session.selectedId}
            multiSelection={session.multiSelection}
            onSelectionChange={select}
            view={view}
            onViewChange={onViewChange}
            onCommit={onCommit}
            editing={editing}
            onEditingChange={onEditingChange}
            onEditFieldFocus={releaseTyping}
            onNodeContextMenu={menu.open}
            onCloseMenus={menu.close}
            onOpenPropertySheet={phoneSheets.openProps}
            focusSet={focusSet}
            hiddenSides={session.hiddenSides}
            onToggleRootSide={onToggleRootSide}
            documentKey={props.vaultId}
            nodeHandlers={nodeHandlers}
            onBackgroundClick={shortcuts.hideUnlessPinned}
            searchHits={searchBar.hits}
            renderNoteHover={notes.renderHover}
            sharperPicture={pictures.sharperPicture}
          />
          <CanvasBadges
            encryptingFiles={files.receivingNodeId !== null || pictures.receivingNodeId !== null}
            addingPicture={pictures.busy}
          />
          {sizesOpen && (
            <PictureSizesDialog
              sizes={session.imageSizes}
              onApply={pictures.setImageSizes}
              onClose={() => setSizesOpen(false)}
            />
          )}
          <ShortcutToast />
          {props.children}
        </div>
      </div>
      {flags.statusBarVisible && !phone && (
        <StatusBar
          tree={tree}
          layout={layout}
          selectedId={session.selectedId}
          multiCount={session.multiSelection.size}
          hint={statusHint(offered)}
        />
      )}
      {phone && (
        <PhoneBottom
          session={session}
          view={actionView}
          offered={offered}
          onAction={runAction}
          sheets={phoneSheets}
          onRecord={() => setSheet('record')}
          editing={editing}
          onEditingChange={setEditing}
          beginTextEdit={(id) => canvas.current?.beginTextEdit(id)}
          endTextEdit={(how, text) => canvas.current?.endTextEdit(how, text)}
        />
      )}
      {menu.element}
      <FileChoosers
        ref={choosers}
        onAttachmentFiles={(picked) => void files.attachFilesToNode(session.selectedId, picked)}
        onPictureFile={(file, nodeId) => void pictures.setPictureFromFile(nodeId ?? session.selectedId, file)}
      />
      <UploadSheet
        open={sheet === 'attach'}
        onClose={() => setSheet(null)}
        onFiles={(picked) => void files.attachFilesToNode(session.selectedId, picked)}
        onRecord={() => setSheet('record')}
      />
      <RecordingSheet
        open={sheet === 'record'}
        recorder={recorder}
        onDiscard={() => {
          recorder.resetRecording();
          setSheet(null);
        }}
        onSave={() => {
          const file = recorder.saveRecording();
          setSheet(null);
          if (file) void files.attachFilesToNode(session.selectedId, [file]);
        }}
      />
      <AttachmentPreviewDialog
        state={preview.state}
        onDownload={() => void preview.download()}
        onClose={preview.close}
      />
      {trays.pickers}
      {dialogs.dialogs}
      <NotesPanel {...notes.panelProps} />
      {pictureDialog}
      {shortcuts.visible && (
        <ShortcutsPanel scheme={scheme} areaRef={frame} onClose={shortcuts.close} offered={offered} mac={props.mac} />
      )}
    </div>
  );
}
