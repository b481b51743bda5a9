import { countVisibleNodes, findNode, type MapNode } from '../../map';

/** "3 nodes · 2 selected" from a count of the nodes not hidden in a folded branch. */
export function countText(n: number, multiCount: number): string {
  const count = `${n} ${n === 1 ? 'node' : 'nodes'}`;
  return multiCount > 0 ? `${count} · ${multiCount} selected` : count;
}

/** "3 nodes · 2 selected": nodes not hidden in a folded branch, and the multi-selection's size. */
export function nodeCountText(tree: MapNode, multiCount: number): string {
  return countText(countVisibleNodes(tree), multiCount);
}

/** "Selected: " and the first line of the node's text; empty without a node. */
export function selectedNodeText(node: MapNode | null | undefined): string {
  return node ? `Selected: ${(node.text ?? '').split('\n')[0] ?? ''}` : '';
}

export function selectedText(tree: MapNode, selectedId: string | null): string {
  return selectedId ? selectedNodeText(findNode(tree, selectedId)?.node) : '';
}
