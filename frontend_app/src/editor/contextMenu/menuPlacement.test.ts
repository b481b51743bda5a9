import { describe, expect, it } from 'vitest';
import { placeContextMenu } from './menuPlacement';

const view = { left: 0, top: 0, width: 1000, height: 800 };
const menu = { width: 240, height: 500 };

describe('placeContextMenu', () => {
  it.each([
    ['room everywhere: at the pointer', { x: 100, y: 100 }, menu, view, { x: 100, y: 100, maxHeight: null }],
    ['right edge: moved left', { x: 900, y: 100 }, menu, view, { x: 752, y: 100, maxHeight: null }],
    ['bottom edge: moved up', { x: 100, y: 700 }, menu, view, { x: 100, y: 292, maxHeight: null }],
    ['bottom-right corner: both', { x: 999, y: 799 }, menu, view, { x: 752, y: 292, maxHeight: null }],
    ['left and top edges: inside the margin', { x: 2, y: 3 }, menu, view, { x: 8, y: 8, maxHeight: null }],
    ['pointer outside the viewport', { x: -50, y: 5000 }, menu, view, { x: 8, y: 292, maxHeight: null }],
    ['exactly fitting at the edge', { x: 752, y: 292 }, menu, view, { x: 752, y: 292, maxHeight: null }],
    [
      'taller than the viewport: top, scrolling',
      { x: 100, y: 300 },
      menu,
      { ...view, height: 400 },
      { x: 100, y: 8, maxHeight: 384 },
    ],
    [
      'wider than the viewport: left margin',
      { x: 100, y: 10 },
      menu,
      { ...view, width: 200 },
      { x: 8, y: 10, maxHeight: null },
    ],
    // A pinch-zoomed phone: the visible part is a smaller rectangle further in.
    [
      'zoomed visual viewport',
      { x: 600, y: 650 },
      menu,
      { left: 300, top: 200, width: 400, height: 600 },
      { x: 452, y: 292, maxHeight: null },
    ],
    [
      'zoomed, pointer left of the visible part',
      { x: 100, y: 250 },
      menu,
      { left: 300, top: 200, width: 400, height: 600 },
      { x: 308, y: 250, maxHeight: null },
    ],
    [
      'phone at 390x844',
      { x: 300, y: 800 },
      { width: 240, height: 700 },
      { left: 0, top: 0, width: 390, height: 844 },
      { x: 142, y: 136, maxHeight: null },
    ],
  ])('%s', (_, pointer, size, viewport, expected) => {
    const placed = placeContextMenu(pointer, size, viewport);
    expect(placed).toEqual(expected);
    // Whatever the case, the shown box lies inside the viewport.
    const shownHeight = placed.maxHeight ?? size.height;
    expect(placed.y + shownHeight).toBeLessThanOrEqual(viewport.top + viewport.height);
    expect(placed.y).toBeGreaterThanOrEqual(viewport.top);
    if (size.width <= viewport.width) expect(placed.x + size.width).toBeLessThanOrEqual(viewport.left + viewport.width);
  });
});
