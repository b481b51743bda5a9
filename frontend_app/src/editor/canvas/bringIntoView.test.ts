import { describe, expect, it } from 'vitest';
import { bringBoxIntoView, intoViewOffset } from './bringIntoView';
import type { View } from './viewTransform';

const at = (x: number, y: number, zoom = 1): View => ({ pan: { x, y }, zoom });
const box = { x: 0, y: 0, w: 100, h: 40 };

describe('bringing the selected node into view in an 800 × 600 canvas', () => {
  it.each([
    { name: 'inside the margins: no move', view: at(300, 300), offset: { dx: 0, dy: 0 } },
    { name: 'too far left: its left edge comes to 60', view: at(10, 300), offset: { dx: 50, dy: 0 } },
    { name: 'too far right: its right edge comes to 740', view: at(700, 300), offset: { dx: -60, dy: 0 } },
    { name: 'too high: its top comes to 120, the larger top margin', view: at(300, 100), offset: { dx: 0, dy: 20 } },
    { name: 'too low: its bottom comes to 540', view: at(300, 560), offset: { dx: 0, dy: -60 } },
    { name: 'zoom counts: at 2 the box is 200 wide', view: at(600, 300, 2), offset: { dx: -60, dy: 0 } },
  ])('$name', ({ view, offset }) => {
    expect(intoViewOffset(view, box, 800, 600)).toEqual(offset);
  });

  it('leaves a node without a box (inside a folded branch) alone', () => {
    const v = at(-5000, -5000);
    expect(bringBoxIntoView(v, undefined, 800, 600)).toBe(v);
  });
});
