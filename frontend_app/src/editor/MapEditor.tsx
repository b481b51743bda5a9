// The map editor: the frame (title, save button, version label, status) around
// the canvas, the editor's document session, and the autosave rule. The page
// around it owns opening and saving; the editor tells it of every change.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState, type ReactNode } from 'react';
import { ArrowLeft, History, Save } from 'lucide-react';
import type { StoredMapDocument } from '../crypto';
import { MapEditorSession, type MapDocument, type MapNode, type RootSide } from '../map';
import { useDensityFlags, useInterfaceStore, useThemeStore } from '../shell';
import type { VaultRecord } from '../vaults';
import { focusSetOf, MapCanvas, type EditingState, type MapCanvasHandle, type View } from './canvas';
import { mergeDocumentAttachments, type NodeAttachmentRefs } from './page/attachmentMerge';
import { AutosaveScheduler } from './page/autosaveScheduler';
import { FRAME_TEXTS } from './page/messages';
import './styles/editor.css';
import './page/editorFrame.css';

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
  const { initialTree, externalNodeAttachments, onTreeChange, onSelectionChange, onPendingChange } = props;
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

  const latest = useRef(props);
  latest.current = props;
  const revisionRef = useRef(revision);
  revisionRef.current = revision;
  const inFlight = useRef(false);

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

  const onViewChange = useCallback(
    (next: View) => {
      session.panX = next.pan.x;
      session.panY = next.pan.y;
      session.zoom = next.zoom;
      setView(next);
    },
    [session],
  );

  const saveClass = [
    'mm-btn',
    'mm-save-btn',
    props.saving ? 'mm-save-btn--saving' : '',
    props.error ? 'mm-save-btn--err' : '',
    dirty ? 'mm-save-btn--dirty' : '',
    props.saveMsg ? 'mm-save-btn--ok' : '',
  ]
    .filter(Boolean)
    .join(' ');
  // A failed save may be repeated from the button; unreadable content is only saved over after an edit.
  const retryable = Boolean(props.error) && !props.autosaveBlocked;
  const saveHint = props.saving
    ? FRAME_TEXTS.saving
    : props.error
      ? props.error
      : dirty
        ? FRAME_TEXTS.unsaved
        : FRAME_TEXTS.allSaved;

  return (
    <div
      className="mm-root"
      data-density={density}
      data-toolbar-labels={String(flags.toolbarLabels)}
      data-shortcuts={String(flags.buttonShortcuts)}
    >
      <div className="mm-toolbar" role="toolbar" aria-label={FRAME_TEXTS.toolbar}>
        <div className="mm-toolbar-nav">
          {props.onBack && (
            <button type="button" className="mm-btn" data-label={FRAME_TEXTS.back} title={FRAME_TEXTS.backHint} onClick={props.onBack}>
              <ArrowLeft aria-hidden="true" />
            </button>
          )}
          <button
            type="button"
            className={saveClass}
            data-tour="save"
            data-label={FRAME_TEXTS.save}
            title={saveHint}
            aria-label={saveHint}
            disabled={props.saving || (!dirty && !retryable)}
            onClick={() => void saveNow()}
          >
            <Save aria-hidden="true" />
          </button>
          <input
            className="mm-title-input"
            value={props.title}
            placeholder={FRAME_TEXTS.untitled}
            aria-label={FRAME_TEXTS.titleLabel}
            onChange={(e) => props.onTitleChange(e.target.value)}
          />
          <span
            className="mm-version-label"
            title={props.versionTooltip || undefined}
            style={props.versionTooltip ? { cursor: 'help' } : undefined}
          >
            {props.versionLabel}
          </span>
          {props.titleChanged && props.onRenameTitle && (
            <button
              type="button"
              className="mm-btn mm-rename-btn"
              title={FRAME_TEXTS.renameHint}
              disabled={props.renamingTitle}
              onClick={props.onRenameTitle}
            >
              {props.renamingTitle ? '…' : FRAME_TEXTS.rename}
            </button>
          )}
        </div>
        <div className="mm-toolbar-right">
          {props.onShowHistory && (
            <button
              type="button"
              className="mm-btn"
              data-label={FRAME_TEXTS.history}
              title={FRAME_TEXTS.historyHint}
              aria-pressed={props.historyOpen ? true : undefined}
              onClick={props.onShowHistory}
            >
              <History aria-hidden="true" />
            </button>
          )}
        </div>
      </div>
      <div className="mm-save-status" role="status" aria-live="polite">
        {props.error ? (
          <span className="mm-save-status__error">{props.error}</span>
        ) : props.saveMsg ? (
          <span className="mm-save-status__ok">{props.saveMsg}</span>
        ) : null}
      </div>
      <div className="mm-canvas-area">
        <div className="mm-canvas-wrap">
          <MapCanvas
            ref={canvas}
            tree={session.tree}
            layout={layout}
            selectedId={session.selectedId}
            multiSelection={session.multiSelection}
            onSelectionChange={(id, multi) => {
              session.selectedId = id;
              session.multiSelection = new Set(multi);
              redraw();
              onSelectionChange?.(id);
            }}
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
          />
          {props.children}
        </div>
      </div>
    </div>
  );
}
