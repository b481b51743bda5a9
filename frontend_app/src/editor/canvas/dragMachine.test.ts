import { describe, expect, it } from 'vitest';
import { MapEditorSession, findNode, layoutTree, type MapNode } from '../../map';
import { dragDropTarget, dropCommit, moveDrag, pressDrag, releaseDrag } from './dragMachine';
import { findDropTarget } from './dropTarget';
import { boxes, node, smallTree } from './test/fixtures';

const box = { x: 100, y: 50, w: 80, h: 36 };

describe('drag threshold', () => {
  it.each([
    { name: 'at zoom 1, 3 px on each axis does not move', zoom: 1, by: [3, 3], moved: false },
    { name: 'at zoom 1, 4 px is still not more than 4', zoom: 1, by: [4, -4], moved: false },
    { name: 'at zoom 1, 5 px moves', zoom: 1, by: [5, 5], moved: true },
    { name: 'one axis alone is enough', zoom: 1, by: [0, -5], moved: true },
    { name: 'at zoom 2, 9 px is 4.5 units and moves', zoom: 2, by: [9, 0], moved: true },
    { name: 'at zoom 2, 8 px is 4 units and does not', zoom: 2, by: [8, 8], moved: false },
  ])('$name', ({ zoom, by, moved }) => {
    const pressed = pressDrag('n', box, 500, 400);
    const after = moveDrag(pressed, 500 + by[0]!, 400 + by[1]!, zoom);
    expect(after.moved).toBe(moved);
    expect([after.currentX, after.currentY]).toEqual(moved ? [100 + by[0]! / zoom, 50 + by[1]! / zoom] : [100, 50]);
  });

  it('keeps following once past the threshold, even back inside it', () => {
    let d = pressDrag('n', box, 0, 0);
    d = moveDrag(d, 10, 0, 1);
    d = moveDrag(d, 1, 1, 1);
    expect(d).toMatchObject({ moved: true, currentX: 101, currentY: 51 });
  });
});

describe('drop target', () => {
  // layout order: deepest first, the root last
  const map = boxes({
    t1: [0, 0, 100, 40],
    t2: [0, 0, 100, 40],
    dragged: [500, 500, 80, 36],
    root: [300, 300, 120, 36],
  });

  it.each([
    { name: 'a corner 39.9 from a centre drops there', corner: { x: 50 + 39.9, y: 20 }, target: 't1' },
    { name: 'a corner exactly 40 away does not', corner: { x: 90, y: 20 }, target: null },
    { name: 'diagonal distance counts', corner: { x: 50 + 28, y: 20 + 28 }, target: 't1' },
    { name: 'the first in layout order wins', corner: { x: 50, y: 20 }, target: 't1' },
    { name: 'the dragged node is never its own target', corner: { x: 540, y: 518 }, target: null },
  ])('$name', ({ corner, target }) => {
    expect(findDropTarget(map, 'dragged', corner)).toBe(target);
  });

  it('uses the dragged box corner, not its centre', () => {
    // dragged box's centre lands on the root's centre, its corner far from it
    let d = pressDrag('dragged', { x: 500, y: 500, w: 80, h: 36 }, 0, 0);
    d = moveDrag(d, 360 - 40 - 500, 318 - 18 - 500, 1);
    expect(dragDropTarget(d, map, new Set())).toBeNull();
    d = moveDrag(d, 360 - 500, 318 - 500, 1);
    expect(dragDropTarget(d, map, new Set())).toBe('root');
  });

  it('has no target for a drag of several nodes', () => {
    let d = pressDrag('dragged', { x: 500, y: 500, w: 80, h: 36 }, 0, 0);
    d = moveDrag(d, 360 - 500, 318 - 500, 1);
    expect(dragDropTarget(d, map, new Set(['dragged', 't1']))).toBeNull();
  });
});

describe('dropping', () => {
  const layoutOf = (tree: MapNode) => layoutTree(tree, 0, 0);

  function dragOnto(tree: MapNode, id: string, targetId: string, multi: ReadonlySet<string> = new Set()) {
    const layout = layoutOf(tree);
    const from = layout.get(id)!;
    const to = layout.get(targetId)!;
    let d = pressDrag(id, from, 0, 0);
    d = moveDrag(d, to.x + to.w / 2 - from.x, to.y + to.h / 2 - from.y, 1);
    const target = dragDropTarget(d, layout, multi);
    return { layout, outcome: releaseDrag(d, target, multi) };
  }

  it('reparents onto the target as its last child, drops the manual position and unfolds the target', () => {
    const tree = smallTree();
    findNode(tree, 'a1')!.node.customX = 700;
    findNode(tree, 'a1')!.node.customY = 10;
    findNode(tree, 'c')!.node.collapsed = true;
    findNode(tree, 'c')!.node.children = [node('c1')];
    const { layout, outcome } = dragOnto(tree, 'a1', 'c');
    expect(outcome).toEqual({ kind: 'reparent', nodeId: 'a1', targetId: 'c' });
    const commit = dropCommit(tree, layout, outcome)!;
    const c = findNode(commit.tree, 'c')!.node;
    expect(c.children.map((n) => n.id)).toEqual(['c1', 'a1']);
    expect(c.collapsed).toBe(false);
    expect(c.children[1]).not.toHaveProperty('customX');
    expect(commit.select).toBe('a1');
  });

  it('refuses a drop onto the node’s own descendant: nothing changes', () => {
    const tree = smallTree();
    const { layout, outcome } = dragOnto(tree, 'a', 'a2');
    expect(outcome.kind).toBe('reparent');
    expect(dropCommit(tree, layout, outcome)).toBeNull();
  });

  it('with three nodes in the multi-selection never reparents and shifts all of them by one delta', () => {
    const tree = smallTree();
    const multi = new Set(['a1', 'b1', 'c']);
    const { layout, outcome } = dragOnto(tree, 'a2', 'c', multi);
    expect(outcome.kind).toBe('positions');
    const commit = dropCommit(tree, layout, outcome)!;
    const session = new MapEditorSession({ root: tree });
    session.apply(commit);
    const after = layoutOf(session.tree);
    const delta = [after.get('a2')!.x - layout.get('a2')!.x, after.get('a2')!.y - layout.get('a2')!.y];
    expect(delta).not.toEqual([0, 0]);
    for (const id of ['a1', 'a2', 'b1', 'c']) {
      const n = findNode(session.tree, id)!.node;
      expect([n.customX! - layout.get(id)!.x, n.customY! - layout.get(id)!.y]).toEqual(delta);
    }
    expect(findNode(session.tree, 'c')!.node.children).toEqual([]);
  });

  it('changes nothing for a press that never moved, or when the moved nodes have gone', () => {
    const tree = smallTree();
    const layout = layoutOf(tree);
    const still = pressDrag('a1', layout.get('a1')!, 0, 0);
    expect(releaseDrag(still, 'c', new Set())).toEqual({ kind: 'none' });
    const gone = dropCommit(node('root'), layout, { kind: 'positions', ids: ['a1'], dx: 10, dy: 10 });
    expect(gone).toBeNull();
  });
});
