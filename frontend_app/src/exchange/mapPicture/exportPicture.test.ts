import { describe, expect, it, vi } from 'vitest';
import { exportPng, type SmallText } from './exportPicture';
import type { WholeMapDrawing } from './drawWholeMap';

/** A tall map's drawing: 200,000 units of nodes, so its picture's text is well under a pixel. */
function tallDrawing(): WholeMapDrawing {
  const like = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  return {
    bounds: { x: 0, y: 0, width: 300, height: 200_000 },
    paint: () => {
      throw new Error('nothing is painted before the answer');
    },
    like,
    dispose: () => {},
  };
}

describe('a picture too small to read', () => {
  it('is asked about first, and a No saves nothing and says nothing', async () => {
    const asked: SmallText[] = [];
    const save = vi.fn();
    const toast = vi.fn();
    const outcome = await exportPng({
      drawing: tallDrawing,
      versionLabel: 'v1',
      baseName: 'Plan',
      save,
      toast,
      confirmSmallText: async (small) => {
        asked.push(small);
        return false;
      },
    });
    expect(outcome).toEqual({ status: 'cancelled' });
    expect(save).not.toHaveBeenCalled();
    expect(toast).not.toHaveBeenCalled();
    expect(asked).toHaveLength(1);
    expect(asked[0]?.height).toBe(16_384);
    expect(asked[0]?.textPx).toBeCloseTo((13 * 16_384) / 200_160, 5);
  });
});
