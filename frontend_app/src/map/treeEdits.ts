// Pure edits of the tree: each answers a new tree, or null when nothing
// changes. Inputs are never touched. Only the path from the changed node up
// to the root is copied; every untouched branch is shared with the tree it
// came from, which is why no tree may ever be changed in place.
import { ROOT_ID, hasManualPosition, type MapNode, type RootSide } from './document';
import { LEVEL_GAP, SIBLING_GAP } from './layout/constants';
import type { LayoutMap } from './layout/layoutTree';
import { newNode } from './normalize';
import { newNodeId } from './nodeIds';
import { deepCopy, isInSubtree, walkTree } from './treeQueries';
import { indexedPath, inheritIndex } from './treeIndex';

/** `change` works on a copy of the node and may answer false to say it changed nothing. */
export type NodeChange = (node: MapNode) => boolean | void;

/** The nodes from the root down to the node `id`, or null when it is not in the tree. */
function pathTo(root: MapNode, id: string): MapNode[] | null {
  const known = indexedPath(root, id);
  if (known !== undefined) return known;
  // Parallel stacks and one path array: a large map is walked without a record per node.
  const nodes: MapNode[] = [root];
  const depths: number[] = [0];
  const path: MapNode[] = [];
  while (nodes.length > 0) {
    const node = nodes.pop() as MapNode;
    const depth = depths.pop() as number;
    path[depth] = node;
    if (node.id === id) return path.slice(0, depth + 1);
    const children = node.children ?? [];
    for (let i = children.length - 1; i >= 0; i -= 1) {
      nodes.push(children[i] as MapNode);
      depths.push(depth + 1);
    }
  }
  return null;
}

/** Puts `replacement` where the last node of `path` stood, copying its ancestors and sharing the rest. */
function rebuild(path: readonly MapNode[], replacement: MapNode): MapNode {
  let next = replacement;
  for (let i = path.length - 2; i >= 0; i -= 1) {
    const parent = path[i] as MapNode;
    const old = path[i + 1] as MapNode;
    const children = parent.children.slice();
    children[children.indexOf(old)] = next;
    next = { ...parent, children };
  }
  // The next lookup in the new tree costs its changed path, not a walk.
  inheritIndex(path[0] as MapNode, next);
  return next;
}

/** Replaces the node `id` by what `make` builds from it; null when it is missing or `make` answers null. */
function replaceNode(
  root: MapNode,
  id: string,
  make: (node: MapNode, parent: MapNode | null) => MapNode | null,
): MapNode | null {
  const path = pathTo(root, id);
  if (!path) return null;
  const node = path[path.length - 1] as MapNode;
  const made = make(node, path.length > 1 ? (path[path.length - 2] as MapNode) : null);
  return made ? rebuild(path, made) : null;
}

export function updateNode(root: MapNode, id: string, change: NodeChange): MapNode | null {
  return replaceNode(root, id, (node) => {
    const copy = { ...node };
    return change(copy) === false ? null : copy;
  });
}

/** Applies `change` to every listed node that exists; null when none changed. */
export function updateNodes(root: MapNode, ids: Iterable<string>, change: NodeChange): MapNode | null {
  let tree = root;
  for (const id of new Set(ids)) tree = updateNode(tree, id, change) ?? tree;
  return tree === root ? null : tree;
}

/** Finds a node with its parent and its place among the parent's children. */
function locate(root: MapNode, id: string): { node: MapNode; parent: MapNode | null; index: number } | null {
  const path = pathTo(root, id);
  if (!path) return null;
  const node = path[path.length - 1] as MapNode;
  const parent = path.length > 1 ? (path[path.length - 2] as MapNode) : null;
  return { node, parent, index: parent ? parent.children.indexOf(node) : -1 };
}

/** The tree with the parent's children replaced. */
function withChildren(
  root: MapNode,
  parentId: string,
  children: (list: MapNode[], parent: MapNode) => MapNode[] | null,
  extra: Partial<MapNode> = {},
): MapNode | null {
  return replaceNode(root, parentId, (parent) => {
    const next = children(parent.children ?? [], parent);
    return next ? { ...parent, ...extra, children: next } : null;
  });
}

export interface AddResult {
  tree: MapNode;
  node: MapNode;
  parentId: string;
  /** The side of the root the new node stands on; null below the root's children. */
  side: RootSide | null;
}

export function addChildNode(root: MapNode, parentId: string, side?: RootSide | null): AddResult | null {
  const underRoot = parentId === ROOT_ID && root.id === ROOT_ID;
  const node = newNode(underRoot && side ? { side } : {});
  const tree = withChildren(root, parentId, (list) => [...list, node], { collapsed: false });
  if (!tree) return null;
  return { tree, node, parentId, side: underRoot ? (side ?? 'right') : null };
}

export function addSiblingNode(root: MapNode, id: string): AddResult | null {
  if (id === ROOT_ID) return null;
  const found = locate(root, id);
  if (!found || !found.parent) return null;
  const underRoot = found.parent.id === ROOT_ID;
  const left = underRoot && found.node.side === 'left';
  const node = newNode(left ? { side: 'left' } : {});
  const tree = withChildren(root, found.parent.id, (list) => [
    ...list.slice(0, found.index + 1),
    node,
    ...list.slice(found.index + 1),
  ]);
  if (!tree) return null;
  return { tree, node, parentId: found.parent.id, side: underRoot ? (left ? 'left' : 'right') : null };
}

/**
 * Where a user has arranged a group by hand, a new node is given a manual
 * position too, below its previous sibling or beside its parent, so it does
 * not land in the automatic slot far from the hand-placed group.
 */
export function placeNewNode(result: AddResult, layout: (tree: MapNode) => LayoutMap): AddResult {
  const parentFound = locate(result.tree, result.parentId);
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
  const placed: MapNode = { ...result.node, customX: Math.round(x), customY: Math.round(y) };
  const tree = replaceNode(result.tree, result.node.id, () => placed);
  return tree ? { ...result, tree, node: placed } : result;
}

export function deleteNode(root: MapNode, id: string): { tree: MapNode; parentId: string } | null {
  if (id === ROOT_ID) return null;
  const found = locate(root, id);
  if (!found || !found.parent) return null;
  const tree = withChildren(root, found.parent.id, (list) => list.filter((c) => c !== found.node));
  return tree ? { tree, parentId: found.parent.id } : null;
}

/** Removes several branches. Nothing found to remove is no change. */
export function deleteNodes(root: MapNode, ids: Iterable<string>): { tree: MapNode; parentId: string } | null {
  const wanted = [...new Set(ids)].filter((id) => id !== ROOT_ID);
  if (wanted.length === 0) return null;
  let tree = root;
  let parentId: string | null = null;
  for (const id of wanted) {
    const removed = deleteNode(tree, id);
    if (!removed) continue;
    tree = removed.tree;
    parentId = removed.parentId;
  }
  return parentId === null ? null : { tree, parentId };
}

export function moveNode(root: MapNode, id: string, direction: 'up' | 'down'): MapNode | null {
  if (id === ROOT_ID) return null;
  const found = locate(root, id);
  if (!found || !found.parent) return null;
  const other = direction === 'up' ? found.index - 1 : found.index + 1;
  return withChildren(root, found.parent.id, (children) => {
    if (other < 0 || other >= children.length) return null;
    const list = children.slice();
    [list[found.index], list[other]] = [list[other] as MapNode, list[found.index] as MapNode];
    return list;
  });
}

export function reparentNode(root: MapNode, id: string, targetId: string): MapNode | null {
  if (id === ROOT_ID || targetId === id || isInSubtree(root, id, targetId)) return null;
  const found = locate(root, id);
  if (!found || !found.parent || !pathTo(root, targetId)) return null;
  const removed = deleteNode(root, id);
  if (!removed) return null;
  const node = withoutPosition(found.node);
  return withChildren(removed.tree, targetId, (list) => [...list, node], { collapsed: false });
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
  const copies = nodes.map((n) => withoutPosition(deepCopy(n)));
  return withChildren(root, parentId, (list) => [...list, ...copies], { collapsed: false });
}

/** Inserts a branch directly after the node `afterId`; null when that node (or its parent) is gone. */
export function insertAfter(root: MapNode, afterId: string, branch: MapNode): MapNode | null {
  const found = locate(root, afterId);
  if (!found || !found.parent) return null;
  const copy = deepCopy(branch);
  return withChildren(root, found.parent.id, (list) => [
    ...list.slice(0, found.index + 1),
    copy,
    ...list.slice(found.index + 1),
  ]);
}

function clearPosition(node: MapNode): void {
  delete node.customX;
  delete node.customY;
}

function withoutPosition(node: MapNode): MapNode {
  if (!('customX' in node) && !('customY' in node)) return node;
  const copy = { ...node };
  clearPosition(copy);
  return copy;
}

/** The branch without manual positions; branches that had none are shared as they are. */
function branchWithoutPositions(node: MapNode): MapNode {
  let children = node.children;
  node.children?.forEach((child, i) => {
    const next = branchWithoutPositions(child);
    if (next === child) return;
    if (children === node.children) children = node.children.slice();
    children[i] = next;
  });
  const own = withoutPosition(node);
  return children === node.children ? own : { ...own, children };
}

export function clearPositions(root: MapNode, ids: Iterable<string>): MapNode | null {
  return updateNodes(root, ids, clearPosition);
}

/** Clears the node and all its descendants; for the root, the whole tree. */
export function clearBranchPositions(root: MapNode, id: string): MapNode | null {
  return replaceNode(root, id, (node) => ({ ...branchWithoutPositions(node) }));
}

export function clearAllPositions(root: MapNode): MapNode {
  return { ...branchWithoutPositions(root) };
}
