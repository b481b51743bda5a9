import type { MapNode, NodeAttachment } from './document';
import { attachmentsNotCopiedMessage } from './messages';
import { deepCopy, nodesWithAttachments } from './treeQueries';

const LOCAL_PREFIX = 'local-';

/** The page's copy of one stored file for another node: the new record, or nothing on failure. */
export type CopyAttachment = (attachment: NodeAttachment, nodeId: string) => Promise<NodeAttachment | null | undefined>;

export interface CopyAttachmentsDeps {
  copyAttachment: CopyAttachment;
  /** Shows a one-line message to the user. */
  notify?: (message: string) => void;
  /** The editor's busy indicator. */
  setBusy?: (busy: boolean) => void;
  randomUUID?: () => string;
}

export interface CopiedAttachments {
  subtree: MapNode;
  failed: number;
}

/**
 * Gives a copied branch files of its own: files kept inside the document get
 * fresh local ids, stored files are copied for the copy's node ids. Files
 * whose copy fails are dropped and reported; the branch is still usable.
 * The given subtree is not changed; the answer is a new one.
 */
export async function copyNodeAttachments(
  subtree: MapNode,
  label: string,
  deps: CopyAttachmentsDeps,
): Promise<CopiedAttachments> {
  const uuid = deps.randomUUID ?? (() => crypto.randomUUID());
  const copy = deepCopy(subtree);
  const nodes = nodesWithAttachments(copy);
  if (nodes.length === 0) return { subtree: copy, failed: 0 };
  let failed = 0;
  deps.setBusy?.(true);
  try {
    for (const node of nodes) {
      const renamed = new Map<string, string>();
      const results = await Promise.all(
        (node.attachments ?? []).map(async (att): Promise<NodeAttachment | null> => {
          if (att.attachment_id.startsWith(LOCAL_PREFIX)) {
            const next = { ...att, attachment_id: LOCAL_PREFIX + uuid() };
            renamed.set(att.attachment_id, next.attachment_id);
            return next;
          }
          try {
            const next = await deps.copyAttachment(att, node.id);
            if (!next) return null;
            renamed.set(att.attachment_id, next.attachment_id);
            return next;
          } catch {
            return null;
          }
        }),
      );
      node.attachments = results.filter((a): a is NodeAttachment => a !== null);
      failed += results.length - node.attachments.length;
      if (node.image && node.image.attachment_id) {
        node.image.attachment_id = renamed.get(node.image.attachment_id) ?? null;
      }
    }
  } finally {
    deps.setBusy?.(false);
  }
  if (failed > 0) deps.notify?.(attachmentsNotCopiedMessage(failed, label));
  return { subtree: copy, failed };
}
