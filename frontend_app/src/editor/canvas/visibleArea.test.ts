import { describe, expect, it } from 'vitest';
import { CULL_FROM_NODES, drawnArea, OPENING_MARGIN } from './visibleArea';

const stage = { width: 800, height: 600 };
const at = (x: number, y: number, zoom = 1) => ({ pan: { x, y }, zoom });
const many = CULL_FROM_NODES;

describe('the area a large map draws', () => {
  it.each([
    ['a small map is drawn whole', null, at(0, 0), stage, many - 1, null],
    ['no size known yet: everything', null, at(0, 0), null, many, null],
    ['the view with a view around it', null, at(0, 0), stage, many, { x: -800, y: -600, w: 2400, h: 1800 }],
    ['zoomed in twice: map units halve', null, at(0, 0, 2), stage, many, { x: -400, y: -300, w: 1200, h: 900 }],
  ])('%s', (_name, current, view, size, count, expected) => {
    expect(drawnArea(current, view, size, count)).toEqual(expected);
  });

  it('a first frame draws the view alone, then the wide area takes over', () => {
    const opening = drawnArea(null, at(-10, -20), stage, many, OPENING_MARGIN)!;
    expect(opening).toEqual({ x: 10, y: 20, w: 800, h: 600 });
    // The small area holds the view, so only a fresh start widens it.
    expect(drawnArea(opening, at(-10, -20), stage, many)).toBe(opening);
    expect(drawnArea(null, at(-10, -20), stage, many)).toEqual({ x: -790, y: -580, w: 2400, h: 1800 });
  });

  it('stays while the view pans inside it and moves on once it leaves', () => {
    const first = drawnArea(null, at(0, 0), stage, many)!;
    expect(drawnArea(first, at(-700, -500), stage, many)).toBe(first);
    const moved = drawnArea(first, at(-900, 0), stage, many)!;
    expect(moved).not.toBe(first);
    expect(moved.x).toBe(100);
    // Zooming far in leaves a needlessly large area behind.
    expect(drawnArea(first, at(0, 0, 4), stage, many)).not.toBe(first);
  });
});
