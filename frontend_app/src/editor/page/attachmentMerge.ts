import type { AttachmentRecord } from '../../api';
import { ROOT_ID, updateNode, type MapDocument, type MapNode, type NodeAttachment } from '../../map';

/** Map node id to the attachment references the service knows for it, newest first. */
export type NodeAttachmentRefs = Record<string, NodeAttachment[]>;

function roleOf(record: AttachmentRecord): unknown {
  return record.encryption_meta?.duskfold_role;
}

export function isAttachmentPreview(record: AttachmentRecord): boolean {
  return roleOf(record) === 'preview';
}

export function isVaultPreview(record: AttachmentRecord): boolean {
  return roleOf(record) === 'vault_preview';
}

function byNewest(a: NodeAttachment, b: NodeAttachment): number {
  const x = a.uploaded_at ?? '';
  const y = b.uploaded_at ?? '';
  return x < y ? 1 : x > y ? -1 : 0;
}

/**
 * The references the editor shows per node: every file that is neither a
 * preview nor a lobby picture, joined with its preview.
 */
export function nodeAttachmentRefs(records: readonly AttachmentRecord[]): NodeAttachmentRefs {
  const previews = new Map<string, AttachmentRecord>();
  for (const r of records) {
    const of = r.encryption_meta?.preview_of_attachment_id;
    if (isAttachmentPreview(r) && typeof of === 'string') previews.set(of, r);
  }
  const refs: NodeAttachmentRefs = {};
  for (const r of records) {
    if (isAttachmentPreview(r) || isVaultPreview(r)) continue;
    const preview = previews.get(r.id);
    const kind = preview?.encryption_meta?.preview_kind;
    const ref: NodeAttachment = {
      attachment_id: r.id,
      preview_attachment_id: preview ? preview.id : null,
      name: r.name,
      content_type: r.content_type,
      size_bytes: r.size_bytes,
      preview_content_type: preview ? preview.content_type : null,
      uploaded_at: r.uploaded_at,
    };
    if (kind === 'image' || kind === 'card') ref.preview_kind = kind;
    (refs[r.node_id || ROOT_ID] ??= []).push(ref);
  }
  for (const list of Object.values(refs)) list.sort(byNewest);
  return refs;
}

const FIELDS = [
  'attachment_id',
  'preview_attachment_id',
  'name',
  'content_type',
  'size_bytes',
  'preview_content_type',
  'preview_kind',
  'uploaded_at',
] as const satisfies readonly (keyof NodeAttachment)[];

function sameList(a: readonly NodeAttachment[], b: readonly NodeAttachment[]): boolean {
  return a.length === b.length && a.every((x, i) => FIELDS.every((f) => x[f] === b[i]?.[f]));
}

/** A node's own references over the service's, by id, newest first. */
export function mergeNodeAttachments(
  own: readonly NodeAttachment[] | undefined,
  service: readonly NodeAttachment[] | undefined,
): NodeAttachment[] {
  const merged = new Map<string, NodeAttachment>();
  for (const ref of service ?? []) merged.set(ref.attachment_id, { ...ref });
  for (const ref of own ?? []) merged.set(ref.attachment_id, { ...merged.get(ref.attachment_id), ...ref });
  return [...merged.values()].sort(byNewest);
}

/**
 * Merges the service's references into every node they name. A node whose
 * list comes out the same keeps its identity, and so does every branch
 * above it, so an unchanged tree is the very same object and nothing is
 * reported as an edit. Only the named nodes are visited: the page hears of
 * the document after every edit, and a large map must not be walked for it.
 */
export function mergeTreeAttachments(node: MapNode, refs: NodeAttachmentRefs): MapNode {
  let tree = node;
  for (const [id, service] of Object.entries(refs)) {
    const next = updateNode(tree, id, (n) => {
      const own = n.attachments ?? [];
      const merged = mergeNodeAttachments(own, service);
      if (sameList(own, merged)) return false;
      n.attachments = merged;
    });
    if (next) tree = next;
  }
  return tree;
}

/** The document with the references merged in; the same object when nothing changed. */
export function mergeDocumentAttachments<T extends Pick<MapDocument, 'root'>>(doc: T, refs: NodeAttachmentRefs): T {
  const root = mergeTreeAttachments(doc.root, refs);
  return root === doc.root ? doc : { ...doc, root };
}

export interface NodeChoice {
  id: string;
  label: string;
}

/** Every node but the root, for the vault dialog's node pickers. */
export function nodeChoices(root: MapNode, untitled: string): NodeChoice[] {
  const out: NodeChoice[] = [];
  const walk = (n: MapNode) => {
    for (const child of n.children) {
      out.push({ id: child.id, label: child.text.trim() || untitled });
      walk(child);
    }
  };
  walk(root);
  return out;
}

/** How many files a node shows once the service's references are merged in; undefined when it knows no more. */
export function mergedAttachmentCount(refs: NodeAttachmentRefs): (node: MapNode) => number | undefined {
  return (node) => {
    const extra = refs[node.id];
    if (!extra || extra.length === 0) return undefined;
    return mergeNodeAttachments(node.attachments, extra).length;
  };
}
