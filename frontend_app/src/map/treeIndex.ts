// Where each node of a tree stands, kept from one tree to the next. An edit
// copies only the path to the node it changes, so two neighbouring trees
// share every other node object: an index of the last tree is brought to the
// next by visiting only the objects it has not seen, and a lookup then costs
// the depth of the node, not a walk of the map. This holds only while trees
// are never changed in place, which is why only trees the editor session
// owns (and the trees edits make from them) are looked up through an index.
import type { MapNode } from './document';

/**
 * Brings an index of a tree (node by id, and each node's parent) from the
 * tree indexed last to `root`'s, visiting only new objects: a node the index
 * already holds brings its whole subtree along unchanged, and only its own
 * parent may have been copied. `childrenOf` says which children count (a
 * layout indexes only the unfolded ones).
 */
export function mendIndex(
  root: MapNode,
  nodeOf: Map<string, MapNode>,
  setParent: (node: MapNode, parent: MapNode | null) => void,
  childrenOf: (node: MapNode) => readonly MapNode[],
): void {
  const seen = new Set<string>();
  const gone: MapNode[] = [];
  const nodes: MapNode[] = [root];
  const parents: (MapNode | null)[] = [null];
  while (nodes.length > 0) {
    const node = nodes.pop() as MapNode;
    const parent = parents.pop() as MapNode | null;
    seen.add(node.id);
    setParent(node, parent);
    const before = nodeOf.get(node.id);
    if (before === node) continue;
    nodeOf.set(node.id, node);
    const children = childrenOf(node);
    // The node this id stood for in the last tree: its children that are not
    // children now have left, unless they turn up elsewhere.
    if (before) {
      const previous = childrenOf(before);
      if (previous.length > 0) {
        const now = new Set<string>();
        for (const child of children) now.add(child.id);
        for (const child of previous) if (!now.has(child.id)) gone.push(child);
      }
    }
    for (const child of children) {
      nodes.push(child);
      parents.push(node);
    }
  }
  // An id this mend visited is in the new tree: the node moved, and its
  // subtree came along with it.
  while (gone.length > 0) {
    const node = gone.pop() as MapNode;
    if (seen.has(node.id)) continue;
    nodeOf.delete(node.id);
    for (const child of childrenOf(node)) gone.push(child);
  }
}

const NO_CHILDREN: readonly MapNode[] = [];
const allChildren = (node: MapNode): readonly MapNode[] => node.children ?? NO_CHILDREN;

// The index each indexed tree is looked up through. Weak: a tree nobody
// holds any more takes nothing with it.
const indexOfTree = new WeakMap<MapNode, TreeIndex>();

/**
 * One index for a family of trees (a session's trees and the trees edits
 * make from them), by id. It stands on one tree at a time and moves to the
 * tree a lookup asks about, at the cost of what differs between the two.
 */
export class TreeIndex {
  private readonly nodeOf = new Map<string, MapNode>();
  private readonly parentOf = new Map<string, MapNode | null>();
  private readonly setParent = (node: MapNode, parent: MapNode | null) => void this.parentOf.set(node.id, parent);
  private root: MapNode | null = null;

  /** Lookups on `tree` go through this index from now on. */
  adopt(tree: MapNode): void {
    indexOfTree.set(tree, this);
  }

  /** The nodes from `root` down to the node `id`, or null when the tree has none. */
  path(root: MapNode, id: string): MapNode[] | null {
    // The root needs no index: a map just opened is not walked for it.
    if (id === root.id) return [root];
    if (this.root !== root) {
      // The index is kept by id: another root means another map.
      if (this.root && this.root.id !== root.id) {
        this.nodeOf.clear();
        this.parentOf.clear();
      }
      if (this.nodeOf.size === 0) this.fill(root);
      else mendIndex(root, this.nodeOf, this.setParent, allChildren);
      this.root = root;
    }
    const node = this.nodeOf.get(id);
    if (!node) return null;
    const path: MapNode[] = [];
    for (let n: MapNode | null | undefined = node; n; n = this.parentOf.get(n.id)) path.push(n);
    return path.reverse();
  }

  /** The first index of a map: every node, without the bookkeeping of a mend. */
  private fill(root: MapNode): void {
    const nodes: MapNode[] = [root];
    const parents: (MapNode | null)[] = [null];
    while (nodes.length > 0) {
      const node = nodes.pop() as MapNode;
      this.nodeOf.set(node.id, node);
      this.parentOf.set(node.id, parents.pop() as MapNode | null);
      for (const child of node.children ?? NO_CHILDREN) {
        nodes.push(child);
        parents.push(node);
      }
    }
  }
}

/** The path from `root` to the node `id` when `root` is indexed (null: no such node); undefined when it is not. */
export function indexedPath(root: MapNode, id: string): MapNode[] | null | undefined {
  return indexOfTree.get(root)?.path(root, id);
}

/** Fills the index of an indexed tree now (in idle time after a large map opens), not at the first lookup. */
export function prepareTreeLookups(root: MapNode): void {
  indexedPath(root, '');
}

/** A tree an edit made from `from` is looked up through `from`'s index too. */
export function inheritIndex(from: MapNode, tree: MapNode): void {
  const index = indexOfTree.get(from);
  if (index && tree !== from) indexOfTree.set(tree, index);
}
