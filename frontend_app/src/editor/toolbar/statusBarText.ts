import { countVisibleNodes, findNode, type MapNode } from '../../map';

/** "3 nodes · 2 selected": nodes not hidden in a folded branch, and the multi-selection's size. */
export function nodeCountText(tree: MapNode, multiCount: number): string {
  const n = countVisibleNodes(tree);
  const count = `${n} ${n === 1 ? 'node' : 'nodes'}`;
  return multiCount > 0 ? `${count} · ${multiCount} selected` : count;
}

/** "Selected: " and the first line of the selected node's text; empty without a node. */
export function selectedText(tree: MapNode, selectedId: string | null): string {
  if (!selectedId) return '';
  const found = findNode(tree, selectedId);
  if (!found) return '';
  return `Selected: ${(found.node.text ?? '').split('\n')[0] ?? ''}`;
}
