import { describe, expect, it } from 'vitest';
import type { MapNode } from './document';
import { deepFreeze, ids, node, sampleTree } from './test/fixtures';
import {
  addChildNode,
  addSiblingNode,
  clearAllPositions,
  clearBranchPositions,
  cloneWithNewIds,
  deleteNode,
  deleteNodes,
  moveNode,
  pasteNodes,
  reparentNode,
  updateNode,
} from './treeEdits';
import { allNodes, findNode } from './treeQueries';

const at = (tree: MapNode, id: string): MapNode => {
  const found = findNode(tree, id);
  if (!found) throw new Error(`no node ${id}`);
  return found.node;
};

// Every case runs on a deep-frozen tree: an edit that touched its input would throw.
type Case = { name: string; tree?: () => MapNode; run: (t: MapNode) => unknown; check: (r: any, t: MapNode) => void };

const noChange = (r: unknown) => expect(r).toBeNull();

const cases: Case[] = [
  {
    name: 'sibling of a left root child stands on the left, directly below it',
    run: (t) => addSiblingNode(t, 'b'),
    check: (r) => {
      expect(ids(r.tree)).toEqual(['a', 'b', r.node.id, 'c']);
      expect(r.node.side).toBe('left');
      expect(r.side).toBe('left');
    },
  },
  {
    name: 'sibling of a right root child has no side',
    run: (t) => addSiblingNode(t, 'a'),
    check: (r) => {
      expect(ids(r.tree)).toEqual(['a', r.node.id, 'b', 'c']);
      expect(r.node).not.toHaveProperty('side');
      expect(r.side).toBe('right');
    },
  },
  {
    name: 'sibling below the first level answers no side',
    run: (t) => addSiblingNode(t, 'a1'),
    check: (r) => {
      expect(ids(at(r.tree, 'a'))).toEqual(['a1', r.node.id, 'a2']);
      expect(r.side).toBeNull();
    },
  },
  { name: 'the root has no sibling', run: (t) => addSiblingNode(t, 'root'), check: noChange },
  { name: 'sibling of a missing node', run: (t) => addSiblingNode(t, 'gone'), check: noChange },
  {
    name: 'child of the root without a side stands on the right without side',
    run: (t) => addChildNode(t, 'root'),
    check: (r) => {
      expect(r.node).not.toHaveProperty('side');
      expect(r.side).toBe('right');
      expect(ids(r.tree).at(-1)).toBe(r.node.id);
    },
  },
  {
    name: 'child of the root on the left gets side left',
    run: (t) => addChildNode(t, 'root', 'left'),
    check: (r) => {
      expect(r.node.side).toBe('left');
      expect(r.side).toBe('left');
    },
  },
  {
    name: 'a side is ignored below the root, and a collapsed parent opens',
    tree: () => node('root', {}, [node('a', { collapsed: true }, [node('a1')])]),
    run: (t) => addChildNode(t, 'a', 'left'),
    check: (r) => {
      expect(r.node).not.toHaveProperty('side');
      expect(r.side).toBeNull();
      expect(at(r.tree, 'a').collapsed).toBe(false);
      expect(ids(at(r.tree, 'a'))).toEqual(['a1', r.node.id]);
    },
  },
  { name: 'child of a missing parent', run: (t) => addChildNode(t, 'gone'), check: noChange },
  { name: 'reparent onto itself', run: (t) => reparentNode(t, 'b', 'b'), check: noChange },
  { name: 'reparent onto a descendant', run: (t) => reparentNode(t, 'b', 'b11'), check: noChange },
  { name: 'reparent the root', run: (t) => reparentNode(t, 'root', 'a'), check: noChange },
  { name: 'reparent onto a missing target', run: (t) => reparentNode(t, 'c', 'gone'), check: noChange },
  {
    name: 'reparent appends, opens the target and drops the manual position',
    tree: () => node('root', {}, [node('a', { collapsed: true }, [node('a1')]), node('c', { customX: 5, customY: 6 })]),
    run: (t) => reparentNode(t, 'c', 'a'),
    check: (r) => {
      expect(ids(r)).toEqual(['a']);
      expect(ids(at(r, 'a'))).toEqual(['a1', 'c']);
      expect(at(r, 'a').collapsed).toBe(false);
      expect(at(r, 'c')).not.toHaveProperty('customX');
      expect(at(r, 'c')).not.toHaveProperty('customY');
    },
  },
  {
    name: 'a node moved up to the root keeps its side',
    tree: () => node('root', {}, [node('a', {}, [node('x', { side: 'left' })])]),
    run: (t) => reparentNode(t, 'x', 'root'),
    check: (r) => expect(at(r, 'x').side).toBe('left'),
  },
  { name: 'delete the root', run: (t) => deleteNode(t, 'root'), check: noChange },
  { name: 'delete a missing node', run: (t) => deleteNode(t, 'gone'), check: noChange },
  {
    name: 'delete answers the parent',
    run: (t) => deleteNode(t, 'b1'),
    check: (r) => {
      expect(r.parentId).toBe('b');
      expect(findNode(r.tree, 'b11')).toBeNull();
    },
  },
  { name: 'delete a selection of only the root', run: (t) => deleteNodes(t, ['root']), check: noChange },
  { name: 'delete an empty selection', run: (t) => deleteNodes(t, []), check: noChange },
  { name: 'delete a selection of missing nodes', run: (t) => deleteNodes(t, ['gone', 'root']), check: noChange },
  {
    name: 'delete a selection skips ids inside removed branches and answers the last parent',
    run: (t) => deleteNodes(t, ['a2', 'b', 'b11', 'root', 'gone']),
    check: (r) => {
      expect(ids(r.tree)).toEqual(['a', 'c']);
      expect(ids(at(r.tree, 'a'))).toEqual(['a1']);
      expect(r.parentId).toBe('root');
    },
  },
  { name: 'move the first child up', run: (t) => moveNode(t, 'a', 'up'), check: noChange },
  { name: 'move the last child down', run: (t) => moveNode(t, 'c', 'down'), check: noChange },
  { name: 'move the root', run: (t) => moveNode(t, 'root', 'down'), check: noChange },
  {
    name: 'move swaps across root sides',
    run: (t) => moveNode(t, 'b', 'up'),
    check: (r) => expect(ids(r)).toEqual(['b', 'a', 'c']),
  },
  { name: 'paste nothing', run: (t) => pasteNodes(t, 'a', []), check: noChange },
  { name: 'paste under a missing parent', run: (t) => pasteNodes(t, 'gone', [node('p')]), check: noChange },
  {
    name: 'a pasted branch keeps the manual positions of its inner nodes only',
    tree: () => node('root', {}, [node('a', { collapsed: true })]),
    run: (t) =>
      pasteNodes(t, 'a', [
        deepFreeze(node('p', { customX: 1, customY: 2 }, [node('q', { customX: 3, customY: 4 })])),
        deepFreeze(node('s')),
      ]),
    check: (r) => {
      expect(ids(at(r, 'a'))).toEqual(['p', 's']);
      expect(at(r, 'a').collapsed).toBe(false);
      expect(at(r, 'p')).not.toHaveProperty('customX');
      expect(at(r, 'q')).toMatchObject({ customX: 3, customY: 4 });
    },
  },
  { name: 'update a missing node', run: (t) => updateNode(t, 'gone', () => undefined), check: noChange },
  { name: 'update that declines', run: (t) => updateNode(t, 'a', () => false), check: noChange },
  {
    name: 'clearing the root branch clears the whole tree',
    tree: () => node('root', { customX: 1, customY: 1 }, [node('a', {}, [node('a1', { customX: 2, customY: 2 })])]),
    run: (t) => clearBranchPositions(t, 'root'),
    check: (r) => expect(allNodes(r).some((n) => 'customX' in n || 'customY' in n)).toBe(false),
  },
  {
    name: 'clearing all positions',
    tree: () => node('root', {}, [node('a', { customX: 1, customY: 1 })]),
    run: (t) => clearAllPositions(t),
    check: (r) => expect(at(r, 'a')).not.toHaveProperty('customX'),
  },
];

describe('tree edits', () => {
  it.each(cases)('$name', ({ tree, run, check }) => {
    const input = deepFreeze((tree ?? sampleTree)());
    const before = JSON.stringify(input);
    check(run(input), input);
    expect(JSON.stringify(input)).toBe(before);
  });

  it('clones a branch with a fresh id on every node and keeps everything else', () => {
    const branch = deepFreeze(node('b', { color: '#f00' }, [node('b1', {}, [node('b11')])]));
    const clone = cloneWithNewIds(branch);
    const before = allNodes(branch).map((n) => n.id);
    const after = allNodes(clone).map((n) => n.id);
    expect(after).toHaveLength(3);
    expect(after.filter((id) => before.includes(id))).toEqual([]);
    expect(new Set(after).size).toBe(3);
    expect(clone.color).toBe('#f00');
    expect(allNodes(clone).map((n) => n.text)).toEqual(['b', 'b1', 'b11']);
  });
});
