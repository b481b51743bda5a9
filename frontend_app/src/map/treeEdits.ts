// Pure edits of the tree: each copies the whole tree, changes the copy and
// answers it, or answers null when nothing changes. Inputs are never touched.
import { ROOT_ID, hasManualPosition, type MapNode, type RootSide } from './document';
import { LEVEL_GAP, SIBLING_GAP } from './layout/constants';
import type { LayoutMap } from './layout/layoutTree';
import { newNode } from './normalize';
import { newNodeId } from './nodeIds';
import { deepCopy, findNode, isInSubtree, walkTree } from './treeQueries';

/** `change` may answer false to say it changed nothing. */
export type NodeChange = (node: MapNode) => boolean | void;

export function updateNode(root: MapNode, id: string, change: NodeChange): MapNode | null {
  const tree = deepCopy(root);
  const found = findNode(tree, id);
  if (!found) return null;
  return change(found.node) === false ? null : tree;
}

/** Applies `change` to every listed node that exists; null when none changed. */
export function updateNodes(root: MapNode, ids: Iterable<string>, change: NodeChange): MapNode | null {
  const tree = deepCopy(root);
  let changed = false;
  for (const id of new Set(ids)) {
    const found = findNode(tree, id);
    if (found && change(found.node) !== false) changed = true;
  }
  return changed ? tree : null;
}

export interface AddResult {
  tree: MapNode;
  node: MapNode;
  parentId: string;
  /** The side of the root the new node stands on; null below the root's children. */
  side: RootSide | null;
}

export function addChildNode(root: MapNode, parentId: string, side?: RootSide | null): AddResult | null {
  const tree = deepCopy(root);
  const found = findNode(tree, parentId);
  if (!found) return null;
  const parent = found.node;
  const underRoot = parent.id === ROOT_ID;
  const node = newNode(underRoot && side ? { side } : {});
  parent.children = [...(parent.children ?? []), node];
  parent.collapsed = false;
  return { tree, node, parentId: parent.id, side: underRoot ? side ?? 'right' : null };
}

export function addSiblingNode(root: MapNode, id: string): AddResult | null {
  if (id === ROOT_ID) return null;
  const tree = deepCopy(root);
  const found = findNode(tree, id);
  if (!found || !found.parent) return null;
  const underRoot = found.parent.id === ROOT_ID;
  const left = underRoot && found.node.side === 'left';
  const node = newNode(left ? { side: 'left' } : {});
  found.parent.children.splice(found.index + 1, 0, node);
  return { tree, node, parentId: found.parent.id, side: underRoot ? (left ? 'left' : 'right') : null };
}

/**
 * Where a user has arranged a group by hand, a new node is given a manual
 * position too, below its previous sibling or beside its parent, so it does
 * not land in the automatic slot far from the hand-placed group.
 */
export function placeNewNode(result: AddResult, layout: (tree: MapNode) => LayoutMap): AddResult {
  const parentFound = findNode(result.tree, result.parentId);
  if (!parentFound) return result;
  const parent = parentFound.node;
  const group =
    parent.id === ROOT_ID
      ? parent.children.filter((c) => (c.side === 'left') === (result.side === 'left'))
      : parent.children;
  if (!hasManualPosition(parent) && !group.some(hasManualPosition)) return result;

  const boxes = layout(result.tree);
  const box = boxes.get(result.node.id);
  const parentBox = boxes.get(parent.id);
  if (!box || !parentBox) return result;
  const left = box.direction === 'left';
  const at = group.findIndex((c) => c.id === result.node.id);
  const previous = at > 0 ? boxes.get((group[at - 1] as MapNode).id) : undefined;
  let x: number;
  let y: number;
  if (previous) {
    x = left ? previous.x + previous.w - box.w : previous.x;
    y = previous.y + previous.h + SIBLING_GAP;
  } else {
    x = left ? parentBox.x - box.w - LEVEL_GAP : parentBox.x + parentBox.w + LEVEL_GAP;
    y = parentBox.y + (parentBox.h - box.h) / 2;
  }
  const tree = deepCopy(result.tree);
  const placed = findNode(tree, result.node.id)?.node;
  if (!placed) return result;
  placed.customX = Math.round(x);
  placed.customY = Math.round(y);
  return { ...result, tree, node: placed };
}

export function deleteNode(root: MapNode, id: string): { tree: MapNode; parentId: string } | null {
  if (id === ROOT_ID) return null;
  const tree = deepCopy(root);
  const found = findNode(tree, id);
  if (!found || !found.parent) return null;
  found.parent.children.splice(found.index, 1);
  return { tree, parentId: found.parent.id };
}

/** Removes several branches. Nothing found to remove is no change. */
export function deleteNodes(root: MapNode, ids: Iterable<string>): { tree: MapNode; parentId: string } | null {
  const wanted = [...new Set(ids)].filter((id) => id !== ROOT_ID);
  if (wanted.length === 0) return null;
  const tree = deepCopy(root);
  let parentId: string | null = null;
  for (const id of wanted) {
    const found = findNode(tree, id);
    if (!found || !found.parent) continue;
    found.parent.children.splice(found.index, 1);
    parentId = found.parent.id;
  }
  return parentId === null ? null : { tree, parentId };
}

export function moveNode(root: MapNode, id: string, direction: 'up' | 'down'): MapNode | null {
  if (id === ROOT_ID) return null;
  const tree = deepCopy(root);
  const found = findNode(tree, id);
  if (!found || !found.parent) return null;
  const list = found.parent.children;
  const other = direction === 'up' ? found.index - 1 : found.index + 1;
  if (other < 0 || other >= list.length) return null;
  [list[found.index], list[other]] = [list[other] as MapNode, list[found.index] as MapNode];
  return tree;
}

export function reparentNode(root: MapNode, id: string, targetId: string): MapNode | null {
  if (id === ROOT_ID || targetId === id || isInSubtree(root, id, targetId)) return null;
  const tree = deepCopy(root);
  const found = findNode(tree, id);
  if (!found || !found.parent) return null;
  const target = findNode(tree, targetId);
  if (!target) return null;
  found.parent.children.splice(found.index, 1);
  const node = found.node;
  delete node.customX;
  delete node.customY;
  target.node.children = [...(target.node.children ?? []), node];
  target.node.collapsed = false;
  return tree;
}

export function cloneWithNewIds(node: MapNode): MapNode {
  const copy = deepCopy(node);
  walkTree(copy, (n) => {
    n.id = newNodeId();
  });
  return copy;
}

/** Appends copies of the branches as last children; only each branch's top loses its manual position. */
export function pasteNodes(root: MapNode, parentId: string, nodes: readonly MapNode[]): MapNode | null {
  if (nodes.length === 0) return null;
  const tree = deepCopy(root);
  const found = findNode(tree, parentId);
  if (!found) return null;
  const parent = found.node;
  const copies = nodes.map((n) => {
    const copy = deepCopy(n);
    delete copy.customX;
    delete copy.customY;
    return copy;
  });
  parent.children = [...(parent.children ?? []), ...copies];
  parent.collapsed = false;
  return tree;
}

/** Inserts a branch directly after the node `afterId`; null when that node (or its parent) is gone. */
export function insertAfter(root: MapNode, afterId: string, branch: MapNode): MapNode | null {
  const tree = deepCopy(root);
  const found = findNode(tree, afterId);
  if (!found || !found.parent) return null;
  found.parent.children.splice(found.index + 1, 0, deepCopy(branch));
  return tree;
}

function clearPosition(node: MapNode): void {
  delete node.customX;
  delete node.customY;
}

export function clearPositions(root: MapNode, ids: Iterable<string>): MapNode | null {
  return updateNodes(root, ids, clearPosition);
}

/** Clears the node and all its descendants; for the root, the whole tree. */
export function clearBranchPositions(root: MapNode, id: string): MapNode | null {
  return updateNode(root, id, (node) => walkTree(node, (n) => void clearPosition(n)));
}

export function clearAllPositions(root: MapNode): MapNode {
  const tree = deepCopy(root);
  walkTree(tree, (n) => void clearPosition(n));
  return tree;
}
