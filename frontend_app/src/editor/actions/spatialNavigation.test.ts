import { describe, expect, it } from 'vitest';
import { layoutTree } from '../../map';
import { sampleTree } from '../../map/test/fixtures';
import { navigateSelection, spatialNavigation } from './spatialNavigation';

/** 10 × 10 boxes centred on the given points, in the given (layout) order. */
function boxesAt(points: Record<string, [number, number]>) {
  return new Map(Object.entries(points).map(([id, [cx, cy]]) => [id, { x: cx - 5, y: cy - 5, w: 10, h: 10 }]));
}

describe('spatialNavigation', () => {
  it('takes only nodes more than 5 units away in the arrow’s direction', () => {
    const boxes = boxesAt({ here: [0, 0], edge: [5, 0], beyond: [5.5, 40] });
    // "edge" is exactly 5 to the right: not taken, even though it is nearest.
    expect(spatialNavigation(boxes, 'here', 'ArrowRight')).toBe('beyond');
    expect(spatialNavigation(boxesAt({ here: [0, 0], edge: [5, 0] }), 'here', 'ArrowRight')).toBeNull();
  });

  it('weighs the distance across the arrow at 0.35', () => {
    // Right: a at |60| + 0.35·|0| = 60; b at |40| + 0.35·|50| = 57.5 → b. With c across 60 instead, a wins.
    expect(spatialNavigation(boxesAt({ here: [0, 0], a: [60, 0], b: [40, 50] }), 'here', 'ArrowRight')).toBe('b');
    expect(spatialNavigation(boxesAt({ here: [0, 0], a: [60, 0], c: [40, 60] }), 'here', 'ArrowRight')).toBe('a');
    // Up and down measure along y.
    expect(spatialNavigation(boxesAt({ here: [0, 0], u: [30, -20], v: [0, -40] }), 'here', 'ArrowUp')).toBe('u');
    expect(spatialNavigation(boxesAt({ here: [0, 0], u: [30, -20] }), 'here', 'ArrowDown')).toBeNull();
  });

  it('keeps the first node in layout order on a tie', () => {
    expect(spatialNavigation(boxesAt({ here: [0, 0], first: [20, 10], second: [20, -10] }), 'here', 'ArrowRight')).toBe(
      'first',
    );
  });

  it('stays inside a non-empty focus set, and does nothing for a node without a box', () => {
    const boxes = boxesAt({ here: [0, 0], near: [20, 0], far: [80, 0] });
    expect(spatialNavigation(boxes, 'here', 'ArrowRight', new Set(['here', 'far']))).toBe('far');
    expect(spatialNavigation(boxes, 'here', 'ArrowRight', new Set())).toBe('near');
    expect(spatialNavigation(boxes, 'hidden', 'ArrowRight')).toBeNull();
  });

  it('walks a real layout: right from the root reaches a right-side child, left reaches the left one', () => {
    const layout = layoutTree(sampleTree());
    const right = spatialNavigation(layout, 'root', 'ArrowRight');
    const left = spatialNavigation(layout, 'root', 'ArrowLeft');
    expect(['a', 'c']).toContain(right);
    expect(left).toBe('b');
  });
});

describe('navigateSelection', () => {
  const boxes = boxesAt({ top: [0, 0], mid: [0, 30], low: [0, 60] });

  it('with Shift keeps the old and the new node in the multi-selection', () => {
    expect(navigateSelection(boxes, 'top', new Set(), 'ArrowDown', true)).toEqual({
      selectedId: 'mid',
      multiSelection: new Set(['top', 'mid']),
    });
    const next = navigateSelection(boxes, 'mid', new Set(['top', 'mid']), 'ArrowDown', true);
    expect(next?.multiSelection).toEqual(new Set(['top', 'mid', 'low']));
  });

  it('without Shift empties the multi-selection; with nothing that way changes nothing', () => {
    expect(navigateSelection(boxes, 'top', new Set(['low']), 'ArrowDown', false)).toEqual({
      selectedId: 'mid',
      multiSelection: new Set(),
    });
    expect(navigateSelection(boxes, 'low', new Set(['top']), 'ArrowDown', true)).toBeNull();
  });
});
