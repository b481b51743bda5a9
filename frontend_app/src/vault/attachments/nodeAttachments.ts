import { allNodes, attachmentLineId, updateNode, type MapNode, type NodeAttachment } from '../../map';

/** Node id ("root" for the vault root) to the files the service lists for it, newest first. */
export type ExternalNodeAttachments = Readonly<Record<string, readonly NodeAttachment[]>>;

function newestFirst(a: NodeAttachment, b: NodeAttachment): number {
  const x = a.uploaded_at ?? '';
  const y = b.uploaded_at ?? '';
  return x < y ? 1 : x > y ? -1 : 0;
}

/** A node's files: its own list and the service's, joined by id with the node's fields winning. */
export function nodeAttachmentsOf(
  own: readonly NodeAttachment[] | undefined,
  external: readonly NodeAttachment[] | undefined,
): NodeAttachment[] {
  const mine = own ?? [];
  const theirs = external ?? [];
  if (theirs.length === 0) return [...mine];
  if (mine.length === 0) return [...theirs];
  const merged = new Map<string, NodeAttachment>();
  for (const a of theirs) merged.set(a.attachment_id, a);
  for (const a of mine) merged.set(a.attachment_id, { ...merged.get(a.attachment_id), ...a });
  return [...merged.values()].sort(newestFirst);
}

/** Every file the map knows, by id: the nodes' own entries with the service's merged over them. */
export function knownAttachments(root: MapNode, external: ExternalNodeAttachments): Map<string, NodeAttachment> {
  const known = new Map<string, NodeAttachment>();
  for (const node of allNodes(root)) for (const a of node.attachments ?? []) known.set(a.attachment_id, a);
  for (const list of Object.values(external)) {
    for (const a of list) known.set(a.attachment_id, { ...known.get(a.attachment_id), ...a });
  }
  return known;
}

export function attachmentLine(file: Pick<NodeAttachment, 'name' | 'attachment_id'>): string {
  return `[Attachment: ${file.name}](attachment://${file.attachment_id})`;
}

/** The node text with a reference line for every file it does not name yet; empty lines are dropped. */
export function appendAttachmentLines(
  text: string,
  files: readonly Pick<NodeAttachment, 'name' | 'attachment_id'>[],
): string {
  const lines = text.split('\n').filter((line) => line.trim() !== '');
  const named = new Set(lines.map(attachmentLineId).filter((id): id is string => id !== null));
  for (const file of files) {
    if (named.has(file.attachment_id)) continue;
    named.add(file.attachment_id);
    lines.push(attachmentLine(file));
  }
  return lines.join('\n');
}

/**
 * The tree with new files on a node: appended to its list, with their
 * reference lines in its text. Null when the node is gone or nothing is given.
 */
export function withAttachedFiles(root: MapNode, nodeId: string, files: readonly NodeAttachment[]): MapNode | null {
  if (files.length === 0) return null;
  return updateNode(root, nodeId, (node) => {
    node.attachments = [...(node.attachments ?? []), ...files];
    node.text = appendAttachmentLines(node.text ?? '', files);
  });
}
