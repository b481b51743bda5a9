import { describe, expect, it } from 'vitest';
import { fitView } from './fitView';
import { boxes } from './test/fixtures';

describe('fitting the map into the view', () => {
  it.each([
    {
      name: 'a 200 × 100 map in 800 × 600 fits at 2 with its top-left corner at (60, 60)',
      map: boxes({ a: [0, -50, 120, 36], root: [80, 14, 120, 36] }),
      size: [800, 600],
      expected: { zoom: 2, topLeft: [60, 60] },
    },
    {
      name: 'a map too large for 0.3 is shown at 0.3 with its top-left corner at (60, 60)',
      map: boxes({ far: [5000, 3000, 100, 36], root: [-20, -18, 100, 36] }),
      size: [800, 600],
      expected: { zoom: 0.3, topLeft: [60, 60] },
    },
    {
      name: 'the tighter axis decides',
      map: boxes({ root: [0, 0, 680, 40] }),
      size: [800, 600],
      expected: { zoom: 1, topLeft: [60, 60] },
    },
  ])('$name', ({ map, size, expected }) => {
    const v = fitView(map, size[0]!, size[1]!)!;
    expect(v.zoom).toBeCloseTo(expected.zoom, 10);
    const minX = Math.min(...[...map.values()].map((b) => b.x));
    const minY = Math.min(...[...map.values()].map((b) => b.y));
    expect(v.pan.x + minX * v.zoom).toBeCloseTo(expected.topLeft[0]!, 9);
    expect(v.pan.y + minY * v.zoom).toBeCloseTo(expected.topLeft[1]!, 9);
  });

  it('does nothing without boxes or without a canvas of some size', () => {
    expect(fitView(new Map(), 800, 600)).toBeNull();
    expect(fitView(boxes({ root: [0, 0, 80, 36] }), 0, 600)).toBeNull();
  });
});
