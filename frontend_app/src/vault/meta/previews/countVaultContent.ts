import type { MapNode } from '../../../map';

export interface VaultContentCounts {
  nodeCount: number;
  noteCount: number;
  attachmentCount: number;
}

/** Every node counts, folded branches included. */
export function countVaultContent(root: MapNode): VaultContentCounts {
  const counts: VaultContentCounts = { nodeCount: 0, noteCount: 0, attachmentCount: 0 };
  const stack: MapNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop() as MapNode;
    counts.nodeCount += 1;
    if (typeof node.notes === 'string' && node.notes.replace(/\s+/g, ' ').trim() !== '') counts.noteCount += 1;
    if (Array.isArray(node.attachments)) counts.attachmentCount += node.attachments.length;
    if (Array.isArray(node.children)) for (const child of node.children) stack.push(child);
  }
  return counts;
}
