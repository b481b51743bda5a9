// Edits of every kind, for tests that run random edits against a fresh answer.
import type { MapNode } from '../document';
import {
  addChildNode,
  addSiblingNode,
  clearAllPositions,
  cloneWithNewIds,
  deleteNode,
  deleteNodes,
  insertAfter,
  moveNode,
  pasteNodes,
  reparentNode,
  updateNode,
} from '../treeEdits';
import { findNode } from '../treeQueries';

const size = (n: MapNode): number => 1 + n.children.reduce((sum, c) => sum + size(c), 0);

// Copies of large branches, or into a large map, would make every later step slow.
function smallBranch(tree: MapNode, id: string): MapNode | null {
  const found = findNode(tree, id)?.node;
  return found && size(found) <= 8 && size(tree) < 100 ? found : null;
}

/** Edits of every kind the editor makes, each named for the report of a failing step. */
export const TREE_EDITS: { name: string; apply: (t: MapNode, id: string, other: string) => MapNode | null }[] = [
  { name: 'add child', apply: (t, id) => addChildNode(t, id)?.tree ?? null },
  { name: 'add sibling', apply: (t, id) => addSiblingNode(t, id)?.tree ?? null },
  { name: 'delete', apply: (t, id) => (id === 'root' ? null : (deleteNode(t, id)?.tree ?? null)) },
  { name: 'fold or unfold', apply: (t, id) => updateNode(t, id, (n) => void (n.collapsed = !n.collapsed)) },
  { name: 'taller (tags)', apply: (t, id) => updateNode(t, id, (n) => void (n.tags = n.tags?.length ? [] : ['x'])) },
  { name: 'wider (text)', apply: (t, id) => updateNode(t, id, (n) => void (n.text = `${n.text} wider`)) },
  {
    name: 'dated',
    apply: (t, id) => updateNode(t, id, (n) => void (n.startDate = n.startDate ? null : '2026-12-15T09:30')),
  },
  {
    name: 'manual position',
    apply: (t, id) =>
      updateNode(t, id, (n) => {
        if (n.customX === undefined) {
          n.customX = 300;
          n.customY = -120;
        } else {
          delete n.customX;
          delete n.customY;
        }
      }),
  },
  {
    name: 'other side',
    apply: (t, id) => updateNode(t, id, (n) => void (n.side = n.side === 'left' ? 'right' : 'left')),
  },
  { name: 'move up', apply: (t, id) => moveNode(t, id, 'up') },
  { name: 'move down', apply: (t, id) => moveNode(t, id, 'down') },
  { name: 'reparent', apply: (t, id, other) => reparentNode(t, id, other) },
  {
    name: 'duplicate',
    apply: (t, id) => {
      const branch = smallBranch(t, id);
      return branch ? insertAfter(t, id, cloneWithNewIds(branch)) : null;
    },
  },
  {
    name: 'paste a copy',
    apply: (t, id, other) => {
      const branch = smallBranch(t, other);
      return branch ? pasteNodes(t, id, [cloneWithNewIds(branch)]) : null;
    },
  },
  { name: 'delete two', apply: (t, id, other) => deleteNodes(t, [id, other])?.tree ?? null },
  { name: 'clear all positions', apply: (t) => clearAllPositions(t) },
];
