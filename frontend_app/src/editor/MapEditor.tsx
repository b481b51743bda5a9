// The map editor: the frame (toolbar, search bar, status bar, shortcuts panel,
// toast) around the canvas, the editor's document session, its keys, and the
// autosave rule. The page around it owns opening and saving; the editor tells
// it of every change.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState, type ReactNode } from 'react';
import type { AttachmentContent } from '../attachments';
import type { StoredMapDocument } from '../crypto';
import type { SaveOutcome } from '../files';
import { exportFileName, exportFormats, type ExportFormat } from '../formats';
import { MapEditorSession, ROOT_ID, type MapDocument, type MapNode, type NodeAttachment, type RootSide } from '../map';
import { useDensityFlags, useInterfaceStore, useKeyboardLayout, useThemeStore } from '../shell';
import type { VaultRecord } from '../vaults';
import {
  BranchClipboard,
  focusSetOf,
  MapCanvas,
  usePhoneLayout,
  type EditingState,
  type MapCanvasHandle,
  type View,
} from './canvas';
import {
  editorActionHandlers,
  ShortcutsPanel,
  ShortcutToast,
  showToast,
  useEditorKeys,
  useShortcutsPanel,
} from './keyboard';
import { mergeDocumentAttachments, type NodeAttachmentRefs } from './page/attachmentMerge';
import { AutosaveScheduler } from './page/autosaveScheduler';
import './styles/editor.css';
import './page/editorFrame.css';
import {
  CanvasBadges,
  EditorToolbar,
  FileChoosers,
  frameAttributes,
  SearchBar,
  StatusBar,
  useSearchBar,
  type FileChoosersHandle,
} from './toolbar';
import { useNodeAttachments } from './useNodeAttachments';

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
  onBack?: () => void;
  onShowHistory?: () => void;
  historyOpen?: boolean;
  onTreeChange?: (document: MapDocument) => void;
  onSelectionChange?: (nodeId: string) => void;
  /** Told whenever unsaved work starts or ends (edits, or a title not yet stored). */
  onPendingChange?: (pending: boolean) => void;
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
  /** Writes the map in a format and saves it; the base name is the editor's own file name. */
  onExport?: (format: ExportFormat, baseName: string) => Promise<SaveOutcome>;
  /** Shows the shortcuts panel from the start (it also shows when pinned). */
  initialShowShortcuts?: boolean;
  /** Shown over the canvas (the sync banner, the version panel). */
  children?: ReactNode;
}

/** The document as the editor holds it now, without copying the tree (trees are never changed in place). */
function currentDocument(session: MapEditorSession): MapDocument {
  return {
    version: 'tree',
    root: session.tree,
    view_state: {
      pan_x: Math.round(session.panX),
      pan_y: Math.round(session.panY),
      zoom: Math.round(session.zoom * 1000) / 1000,
      focus_mode: session.focusMode,
      focus_anchor_id: session.focusAnchorId,
      selected_node_id: session.selectedId,
    },
    image_sizes: { ...session.imageSizes },
  };
}

function attachmentCount(refs: NodeAttachmentRefs) {
  return (node: MapNode): number | undefined => {
    const extra = refs[node.id];
    if (!extra || extra.length === 0) return undefined;
    const ids = new Set((node.attachments ?? []).map((a) => a.attachment_id));
    for (const ref of extra) ids.add(ref.attachment_id);
    return ids.size;
  };
}

export function MapEditor(props: MapEditorProps) {
  const { initialTree, externalNodeAttachments, onTreeChange, onPendingChange } = props;
  const [session] = useState(() => new MapEditorSession(initialTree));
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const canvas = useRef<MapCanvasHandle>(null);
  const [editing, setEditing] = useState<EditingState | null>(null);
  const [view, setView] = useState<View>({ pan: { x: session.panX, y: session.panY }, zoom: session.zoom });
  const [hiddenSides, setHiddenSides] = useState<Record<RootSide, boolean>>(session.hiddenSides);
  const [dirty, setDirty] = useState(false);
  const [revision, bumpRevision] = useReducer((n: number) => n + 1, 0);
  const [failures, setFailures] = useState(0);
  const autosaveMode = useThemeStore((s) => s.autosaveMode);
  const density = useInterfaceStore((s) => s.densityPreset);
  const flags = useDensityFlags();
  const scheme = useKeyboardLayout();
  const phone = usePhoneLayout();
  const shortcuts = useShortcutsPanel(props.initialShowShortcuts);
  const [exportMenuOpen, setExportMenuOpen] = useState(false);
  const frame = useRef<HTMLDivElement>(null);
  const choosers = useRef<FileChoosersHandle>(null);

  const latest = useRef(props);
  latest.current = props;
  const revisionRef = useRef(revision);
  revisionRef.current = revision;
  const inFlight = useRef(false);

  const nodeAtPoint = useCallback((x: number, y: number) => canvas.current?.nodeAtPoint(x, y) ?? null, []);
  const files = useNodeAttachments(session, externalNodeAttachments, props, nodeAtPoint);

  session.attachmentCountOf = useMemo(() => attachmentCount(externalNodeAttachments), [externalNodeAttachments]);

  // Every committed edit, undo and redo marks the map unsaved and reaches the page.
  useEffect(
    () =>
      session.subscribe(() => {
        setDirty(true);
        bumpRevision();
        redraw();
        latest.current.onTreeChange?.(currentDocument(session));
      }),
    [session],
  );

  useEffect(() => {
    onTreeChange?.(currentDocument(session));
    // Once, for the document the editor starts from.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [session]);

  const pending = dirty || props.titleChanged;
  useEffect(() => {
    onPendingChange?.(pending);
  }, [pending, onPendingChange]);
  useEffect(() => {
    bumpRevision();
  }, [props.title]);

  const saveNow = useCallback(async () => {
    if (inFlight.current || latest.current.saving) return;
    inFlight.current = true;
    const startedAt = revisionRef.current;
    try {
      const document = mergeDocumentAttachments(session.buildMapDocument(), latest.current.externalNodeAttachments);
      const stored = await latest.current.onSave(document, latest.current.title);
      // Only a stored save clears the mark, and only when nothing changed meanwhile.
      if (stored) {
        setFailures(0);
        if (revisionRef.current === startedAt || !session.changed) setDirty(false);
        session.markSaved();
      } else {
        setFailures((n) => n + 1);
      }
    } finally {
      inFlight.current = false;
    }
  }, [session]);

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

  const layout = useMemo(() => session.layout(session.tree), [session, session.tree, session.attachmentCountOf]);
  const focusSet = useMemo(
    () => focusSetOf(session.tree, session.focusMode, session.focusAnchorId),
    [session.tree, session.focusMode, session.focusAnchorId],
  );

  const select = useCallback(
    (id: string, multi: ReadonlySet<string>) => {
      session.selectedId = id;
      session.multiSelection = new Set(multi);
      redraw();
      latest.current.onSelectionChange?.(id);
    },
    [session],
  );

  const searchBar = useSearchBar(session.tree, (id) => select(id, new Set()));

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
          }
        : undefined,
    [props.onExport],
  );

  const handlers = editorActionHandlers({
    session,
    canvas: () => canvas.current,
    layout: () => layout,
    focusSet: () => focusSet,
    select,
    refresh: redraw,
    save: () => void saveNow(),
    shortcuts,
    openSearch: searchBar.openBar,
    clipboard: {
      copyBranches: (ids, cut) => {
        clipboard.copyBranches(ids, cut);
        redraw();
      },
      pasteBranches: (targetId) => clipboard.pasteBranches(targetId),
    },
    onEscape: () => {
      setExportMenuOpen(false);
      searchBar.hide();
    },
    onBack: props.onBack,
    onShowHistory: props.onShowHistory,
    extra: {
      // The chooser opens in every case; files chosen for the root or without an uploader are dropped.
      chooseAttachments: () => choosers.current?.chooseAttachments(),
    },
  });

  useEditorKeys(
    () => ({
      blocked: Boolean(latest.current.historyOpen),
      notesOpen: false,
      editingText: editing !== null,
      iconPickerOpen: false,
      colourPickerOpen: false,
      labelsOpen: false,
      rootSelected: session.selectedId === ROOT_ID,
      multiSelection: session.multiSelection.size > 0,
      focusMode: session.focusMode,
      vaultLinksOffered: false,
      vaultDialogOffered: false,
      published: false,
      republishOffered: false,
    }),
    handlers,
  );

  const onViewChange = useCallback(
    (next: View) => {
      session.panX = next.pan.x;
      session.panY = next.pan.y;
      session.zoom = next.zoom;
      setView(next);
    },
    [session],
  );

  // A failed save may be repeated from the button; unreadable content is only saved over after an edit.
  const retryable = Boolean(props.error) && !props.autosaveBlocked;

  return (
    <div className="mm-root" ref={frame} {...frameAttributes(density, flags)}>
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
          save={{ saving: props.saving, error: props.error, dirty, saveMsg: props.saveMsg, retryable, onSave: () => void saveNow() }}
          state={{
            canUndo: session.history.canUndo(),
            canRedo: session.history.canRedo(),
            canPaste: clipboard.hasContent,
            rootSelected: session.selectedId === ROOT_ID,
            multiSelection: session.multiSelection.size > 0,
            focusMode: session.focusMode,
            selectedColor: null,
            fileCount: 0,
            fileNames: [],
            vaultLinkLabel: null,
            labelsOpen: false,
            webLinksOpen: false,
            vaultLinksOffered: false,
            vaultDialogOffered: false,
            attachmentsAvailable: files.available,
            published: false,
            publishBusy: false,
            republishOffered: false,
          }}
          handlers={handlers}
          scheme={scheme}
          exporting={exporting}
          exportMenuOpen={exportMenuOpen}
          onExportMenuOpenChange={setExportMenuOpen}
          historyOpen={props.historyOpen}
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
      <div className="mm-save-status" role="status" aria-live="polite">
        {props.error ? (
          <span className="mm-save-status__error">{props.error}</span>
        ) : props.saveMsg ? (
          <span className="mm-save-status__ok">{props.saveMsg}</span>
        ) : null}
      </div>
      <div className="mm-canvas-area">
        <div className="mm-canvas-wrap" onDragOver={files.onDragOver} onDrop={files.onDrop}>
          <MapCanvas
            ref={canvas}
            tree={session.tree}
            layout={layout}
            selectedId={session.selectedId}
            multiSelection={session.multiSelection}
            onSelectionChange={select}
            view={view}
            onViewChange={onViewChange}
            onCommit={(outcome) => {
              session.apply(outcome);
            }}
            editing={editing}
            onEditingChange={setEditing}
            focusSet={focusSet}
            hiddenSides={hiddenSides}
            onToggleRootSide={(side) => setHiddenSides((s) => ({ ...s, [side]: !s[side] }))}
            documentKey={props.vaultId}
            nodeHandlers={props.onOpenVaultLink ? { onOpenVault: props.onOpenVaultLink } : undefined}
            onBackgroundClick={shortcuts.hideUnlessPinned}
            searchHits={searchBar.hits}
          />
          <CanvasBadges encryptingFiles={files.receivingNodeId !== null} />
          <ShortcutToast />
          {props.children}
        </div>
      </div>
      {flags.statusBarVisible && !phone && (
        <StatusBar tree={session.tree} selectedId={session.selectedId} multiCount={session.multiSelection.size} />
      )}
      <FileChoosers
        ref={choosers}
        onAttachmentFiles={(picked) => void files.attachFilesToNode(session.selectedId, picked)}
      />
      {shortcuts.visible && <ShortcutsPanel scheme={scheme} areaRef={frame} onClose={shortcuts.close} />}
    </div>
  );
}
