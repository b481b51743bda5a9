import { ROOT_ID, allNodes, type MapNode, type RootSide } from '../../map';
import type { Box, BoxMap } from './boxes';

/** Ids of the nodes standing on a hidden side of the root, with their branches. */
export function hiddenSideIds(root: MapNode, hiddenSides: Partial<Record<RootSide, boolean>> | undefined): Set<string> {
  const out = new Set<string>();
  if (!hiddenSides?.left && !hiddenSides?.right) return out;
  for (const child of root.children ?? []) {
    const side: RootSide = child.side === 'left' ? 'left' : 'right';
    if (hiddenSides[side]) for (const n of allNodes(child)) out.add(n.id);
  }
  return out;
}

/**
 * The boxes the user can see. Nodes on a hidden side stay in the layout
 * (fitting and hit testing still count them), but a band or a drop must not
 * reach nodes that are not drawn: a band would select them for deletion
 * unseen.
 */
export function drawnBoxes(boxes: BoxMap, hidden: ReadonlySet<string>): BoxMap {
  if (hidden.size === 0) return boxes;
  const out = new Map<string, Box>();
  for (const [id, box] of boxes) if (!hidden.has(id) || id === ROOT_ID) out.set(id, box);
  return out;
}
