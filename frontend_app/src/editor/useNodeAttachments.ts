// The map editor's side of node files: attaching picked or dropped files to a
// node, and the preview map of every file the map knows.
import { useCallback, useEffect, useState, type DragEvent } from 'react';
import {
  ATTACHMENT_TEXTS,
  filesAttachedToast,
  knownAttachments,
  PreviewLoader,
  withAttachedFiles,
  type ExternalNodeAttachments,
} from '../vault/attachments';
import { ROOT_ID, type MapEditorSession, type NodeAttachment } from '../map';
import { useLatest } from '../shared';
import { showToast } from './keyboard';

export interface NodeAttachmentHandlers {
  /** Uploads files for a node; answers the new entries, empty on failure. */
  onNodeFileDrop?: (nodeId: string, files: File[]) => Promise<NodeAttachment[]>;
  onLoadNodeAttachmentPreview?: (file: NodeAttachment) => Promise<string | null>;
}

export interface NodeAttachmentsControl {
  available: boolean;
  /** The node receiving files right now (the canvas shows its badge), or null. */
  receivingNodeId: string | null;
  /** File id to a displayable preview address. */
  previews: ReadonlyMap<string, string>;
  attachFilesToNode: (nodeId: string, files: File[]) => Promise<void>;
  /** Drops a file's preview address from the map (the file was deleted). */
  forgetPreview: (attachmentId: string) => void;
  onDragOver: (event: DragEvent) => void;
  onDrop: (event: DragEvent) => void;
}

function hasFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes('Files');
}

export function useNodeAttachments(
  session: MapEditorSession,
  external: ExternalNodeAttachments,
  handlers: NodeAttachmentHandlers,
  nodeAtPoint: (clientX: number, clientY: number) => string | null,
): NodeAttachmentsControl {
  const latestRef = useLatest(handlers);
  const [receivingNodeId, setReceiving] = useState<string | null>(null);
  const [previews, setPreviews] = useState<ReadonlyMap<string, string>>(new Map());
  const [loader] = useState(
    // The loader calls the page's preview road from its own loads, never while it is made.
    // eslint-disable-next-line react-hooks/refs
    () =>
      new PreviewLoader(
        async (file) => (await latestRef.current.onLoadNodeAttachmentPreview?.(file)) ?? null,
        (urls) => setPreviews(new Map(urls)),
      ),
  );
  useEffect(() => () => loader.dispose(), [loader]);

  const tree = session.tree;
  useEffect(() => {
    if (!latestRef.current.onLoadNodeAttachmentPreview) return;
    void loader.loadPreviews(knownAttachments(tree, external).values());
  }, [loader, tree, external, latestRef]);

  const attachFilesToNode = useCallback(
    async (nodeId: string, files: File[]) => {
      const upload = latestRef.current.onNodeFileDrop;
      if (!upload || files.length === 0 || nodeId === ROOT_ID) return;
      setReceiving(nodeId);
      try {
        const made = await upload(nodeId, files);
        // The latest tree, not the one seen when the upload began: edits made meanwhile stay.
        const next = made.length > 0 ? withAttachedFiles(session.tree, nodeId, made) : null;
        if (!next) {
          showToast(ATTACHMENT_TEXTS.uploadToastFailed);
          return;
        }
        session.apply({ tree: next });
        showToast(filesAttachedToast(made.length));
      } catch {
        showToast(ATTACHMENT_TEXTS.uploadToastFailed);
      } finally {
        setReceiving(null);
      }
    },
    [session, latestRef],
  );

  const onDragOver = useCallback(
    (event: DragEvent) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = latestRef.current.onNodeFileDrop ? 'copy' : 'none';
    },
    [latestRef],
  );

  const onDrop = useCallback(
    (event: DragEvent) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      const files = Array.from(event.dataTransfer?.files ?? []);
      if (!latestRef.current.onNodeFileDrop) {
        showToast(ATTACHMENT_TEXTS.unavailable);
        return;
      }
      const nodeId = nodeAtPoint(event.clientX, event.clientY);
      if (nodeId) void attachFilesToNode(nodeId, files);
    },
    [attachFilesToNode, nodeAtPoint, latestRef],
  );

  return {
    available: Boolean(handlers.onNodeFileDrop),
    receivingNodeId,
    previews,
    attachFilesToNode,
    forgetPreview: (id) => loader.forget(id),
    onDragOver,
    onDrop,
  };
}
