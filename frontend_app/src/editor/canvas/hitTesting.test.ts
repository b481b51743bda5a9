import { describe, expect, it } from 'vitest';
import { nodesInBand } from './bandSelection';
import { drawnBoxes, hiddenSideIds } from './drawnBoxes';
import { nodeAtPoint } from './nodeAtPoint';
import { boxes, smallTree } from './test/fixtures';

// layout order: children first, the root last; 'over' overlaps 'root' (a manual position)
const map = boxes({
  a1: [200, -60, 80, 40], // centre (240, -40)
  a2: [200, 0, 80, 40], // centre (240, 20)
  a: [100, -30, 80, 40], // centre (140, -10)
  over: [10, -10, 40, 20],
  root: [0, -18, 80, 36], // centre (40, 0)
});

describe('rubber band', () => {
  it.each([
    {
      name: 'around three centres selects those three, in layout order',
      band: [90, -50, 250, 30],
      ids: ['a1', 'a2', 'a'],
    },
    { name: 'drawn from the other corner selects the same', band: [250, 30, 90, -50], ids: ['a1', 'a2', 'a'] },
    { name: 'a centre on the edge is inside', band: [240, -40, 300, 0], ids: ['a1'] },
    { name: 'a band touching a box but not its centre selects nothing', band: [201, 1, 230, 10], ids: [] },
  ])('$name', ({ band, ids }) => {
    const [startX, startY, curX, curY] = band as [number, number, number, number];
    expect(nodesInBand(map, { startX, startY, curX, curY })).toEqual(ids);
  });
});

describe('node at a client point', () => {
  const view = { pan: { x: 100, y: 200 }, zoom: 2 };
  const rect = { left: 10, top: 20 };
  const client = (x: number, y: number) =>
    [rect.left + view.pan.x + x * view.zoom, rect.top + view.pan.y + y * view.zoom] as const;

  it.each([
    { name: 'a point inside a box', at: client(240, 20), selected: 'root', hit: 'a2' },
    { name: 'a box edge counts', at: client(280, 40), selected: 'root', hit: 'a2' },
    {
      name: 'overlapping boxes: the ancestor side of the layout is tested first',
      at: client(20, -5),
      selected: 'root',
      hit: 'root',
    },
    { name: 'empty canvas gives the selected node', at: client(1000, 1000), selected: 'a', hit: 'a' },
    { name: 'empty canvas with the root selected gives none', at: client(1000, 1000), selected: 'root', hit: null },
  ])('$name', ({ at, selected, hit }) => {
    expect(nodeAtPoint(map, view, rect, at[0], at[1], selected)).toBe(hit);
  });

  it('without a canvas rectangle answers the selected node unless it is the root', () => {
    expect(nodeAtPoint(map, view, null, 0, 0, 'a1')).toBe('a1');
    expect(nodeAtPoint(map, view, null, 0, 0, 'root')).toBeNull();
  });
});

describe('hidden root sides', () => {
  it('keeps a hidden side out of reach of bands and drops, but keeps the root', () => {
    const tree = smallTree();
    const hidden = hiddenSideIds(tree, { left: true });
    expect([...hidden].sort()).toEqual(['b', 'b1']);
    const all = boxes({ b1: [-300, 0, 80, 36], b: [-200, 0, 80, 36], root: [0, 0, 80, 36] });
    expect([...drawnBoxes(all, hidden).keys()]).toEqual(['root']);
    expect(drawnBoxes(all, hiddenSideIds(tree, {}))).toBe(all);
  });
});
