// Wires one map editor's notes session to the notes panel and the hover
// card: the panel's inputs computed from the editor's document, files and
// previews, and its events turned into notes operations.
import {
  createElement,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ClipboardEvent,
  type DragEvent,
  type ReactNode,
} from 'react';
import { useLatest } from '../../shared';
import { knownAttachments, nodeAttachmentsOf, type ExternalNodeAttachments } from '../../vault/attachments';
import { attachmentIdOf } from '../../links';
import { findNode, visibleTextLines, type MapEditorSession, type MapNode, type NodeAttachment } from '../../map';
import { fileCountLabel, NOTES_TEXTS } from './messages';
import { referencedAttachments } from './noteAttachments';
import type { NoteEditorHandle } from './noteEditorHandle';
import { NoteHoverBody } from './NoteHoverBody';
import type { NotesPanelProps, NoteTag } from './NotesPanel';
import { NotesSession } from './NotesSession';
import { renderNoteHtml } from './renderNoteHtml';

/** A label without a colour in the user's library. */
const FALLBACK_TAG_COLOR = 'var(--accent)';
/** Ctrl/Cmd+E: the editor takes the focus once it has had a moment to mount. */
const FOCUS_EDITOR_MS = 20;

export interface NotesPanelDeps {
  session: MapEditorSession;
  external: ExternalNodeAttachments;
  /** File id to a loaded preview address (the editor's preview map). */
  previews: ReadonlyMap<string, string>;
  labels: readonly { name: string; color: string }[];
  upload?: (nodeId: string, files: File[]) => Promise<NodeAttachment[]>;
  deleteAttachment?: (file: NodeAttachment) => Promise<void>;
  openAttachment?: (file: NodeAttachment) => Promise<unknown>;
  forgetPreview: (attachmentId: string) => void;
  toast: (text: string) => void;
}

export interface NotesPanelControl {
  isOpen: () => boolean;
  /** Opens the selected node's note; `focusEditor` is Ctrl/Cmd+E's. */
  openNotes: (nodeId: string, focusEditor: boolean) => void;
  saveNotes: () => void;
  panelProps: NotesPanelProps;
  renderHover: (props: { node: MapNode; title: string }) => ReactNode;
}

function hasFiles(event: DragEvent | ClipboardEvent): boolean {
  const data = 'dataTransfer' in event ? event.dataTransfer : event.clipboardData;
  return Array.from(data?.types ?? []).includes('Files');
}

function titleOf(node: MapNode | undefined): string {
  const first = node ? visibleTextLines(node.text ?? '').find((line) => line.trim() !== '') : undefined;
  return first?.trim() || NOTES_TEXTS.untitledNode;
}

/** Only addresses of pictures the page has loaded itself are shown inside the editor. */
function editorImageUrl(previews: ReadonlyMap<string, string>) {
  return (url: string): string | null => {
    const id = attachmentIdOf(url.trim());
    return id === null ? null : (previews.get(id) ?? null);
  };
}

const NO_FILES: ReadonlyMap<string, NodeAttachment> = new Map();

export function useNotesPanel(deps: NotesPanelDeps): NotesPanelControl {
  const latest = useLatest(deps);
  const editorRef = useRef<NoteEditorHandle | null>(null);
  const [notes] = useState(
    // The session calls these ports from events and timers only, never while it is made.
    // eslint-disable-next-line react-hooks/refs
    () =>
      new NotesSession({
        session: deps.session,
        editor: () => editorRef.current,
        upload: () => latest.current.upload,
        deleteAttachment: () => latest.current.deleteAttachment,
        // The editor's preview loader picks new files up from the committed tree.
        loadPreviews: () => {},
        releasePreview: (id) => latest.current.forgetPreview(id),
        toast: (text) => latest.current.toast(text),
      }),
  );
  useEffect(() => () => notes.dispose(), [notes]);
  const subscribe = useCallback((listener: () => void) => notes.subscribe(listener), [notes]);
  const state = useSyncExternalStore(subscribe, () => notes.state);

  const { session, external, previews, labels } = deps;
  const tree = session.tree;
  // Walking every node for its files is only worth it while the panel shows them.
  const known = useMemo(() => (state.open ? knownAttachments(tree, external) : NO_FILES), [state.open, tree, external]);
  const knownList = useMemo(() => [...known.values()], [known]);
  const node = findNode(tree, state.nodeId)?.node;

  const own = useMemo(
    () => nodeAttachmentsOf(node?.attachments, external[state.nodeId]),
    [node?.attachments, external, state.nodeId],
  );
  const attachments = useMemo(
    () => (own.length > 0 ? own : referencedAttachments(state.text, known)),
    [own, state.text, known],
  );
  const nodeTags = useMemo<NoteTag[]>(() => {
    const colours = new Map(labels.map((label) => [label.name, label.color]));
    return (node?.tags ?? []).map((name) => ({ name, color: colours.get(name) ?? FALLBACK_TAG_COLOR }));
  }, [node?.tags, labels]);
  const previewHtml = useMemo(
    () =>
      state.open
        ? renderNoteHtml(state.text, { attachments: knownList, previewUrls: previews, numberTasks: true })
        : '',
    [state.open, state.text, knownList, previews],
  );
  const resolveImageUrl = useMemo(() => editorImageUrl(previews), [previews]);

  const openReference = useCallback(
    (id: string) => {
      const file = known.get(id);
      if (file) void latest.current.openAttachment?.(file);
    },
    [known, latest],
  );

  const openNotes = useCallback(
    (nodeId: string, focusEditor: boolean) => {
      notes.openNotes(nodeId);
      if (focusEditor) setTimeout(() => editorRef.current?.focus(), FOCUS_EDITOR_MS);
    },
    [notes],
  );

  const panelProps: NotesPanelProps = {
    open: state.open,
    notesDropActive: state.dropActive,
    nodeId: state.nodeId,
    nodeTitle: titleOf(node),
    hasNodeNotes: (node?.notes ?? '').trim() !== '',
    nodeTags,
    attachmentCount: attachments.length,
    attachmentLabel: fileCountLabel(attachments.length),
    attachments,
    attachmentPreviewUrls: previews,
    canDeleteAttachment: Boolean(deps.deleteAttachment),
    notesUploadBusy: state.uploadBusy,
    initialNotesText: state.initialText,
    notesPreviewHtml: previewHtml,
    saveState: state.saveState,
    editorRef,
    resolveImageUrl,
    onToggleTask: (index) => notes.toggleTask(index),
    onClose: () => notes.close(),
    onDragOver: (event) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      const accepted = Boolean(latest.current.upload);
      if (event.dataTransfer) event.dataTransfer.dropEffect = accepted ? 'copy' : 'none';
      if (accepted) notes.setDropActive(true);
    },
    onDragLeave: (event) => {
      const into = event.relatedTarget;
      if (into instanceof Node && event.currentTarget.contains(into)) return;
      notes.setDropActive(false);
    },
    onDrop: (event) => {
      event.preventDefault();
      const files = Array.from(event.dataTransfer?.files ?? []);
      if (files.length > 0) void notes.addFiles(files);
      else notes.setDropActive(false);
    },
    onOpenAttachment: (file) => void latest.current.openAttachment?.(file),
    onOpenReference: openReference,
    onDeleteAttachment: (file) => void notes.removeAttachment(file),
    onAddAttachmentFiles: (files) => void notes.addFiles(files),
    onInsertMarkdownAction: (action) => notes.markdownAction(action),
    onNotesTextChange: (text) => notes.setText(text),
    onNotesPaste: (event) => {
      if (!hasFiles(event)) return;
      const files = Array.from(event.clipboardData?.files ?? []);
      if (files.length === 0) return;
      event.preventDefault();
      void notes.addFiles(files);
    },
    onDeleteNotes: () => notes.deleteNote(),
  };

  const renderHover = useCallback(
    ({ node: hovered, title }: { node: MapNode; title: string }) =>
      createElement(NoteHoverBody, {
        title,
        notes: hovered.notes ?? '',
        attachments: knownList,
        previewUrls: previews,
        onOpenReference: openReference,
      }),
    [knownList, previews, openReference],
  );

  return {
    isOpen: () => notes.state.open,
    openNotes,
    saveNotes: () => notes.saveNotes(),
    panelProps,
    renderHover,
  };
}
