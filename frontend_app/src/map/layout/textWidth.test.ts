import { afterEach, describe, expect, it, vi } from 'vitest';
import { forceTextWidthFallback, textWidth } from './textWidth';

function stubCanvas(context: object | null) {
  const created = vi.fn();
  class FakeOffscreenCanvas {
    constructor() {
      created();
    }
    getContext() {
      return context;
    }
  }
  vi.stubGlobal('OffscreenCanvas', FakeOffscreenCanvas);
  return created;
}

afterEach(() => {
  vi.unstubAllGlobals();
  forceTextWidthFallback();
});

describe('text width with a canvas', () => {
  it('measures in the node font, an empty text as one space, each text once', () => {
    const fonts: string[] = [];
    const ctx = {
      font: '',
      measureText: vi.fn(function (this: { font: string }, text: string) {
        fonts.push(this.font);
        return { width: text.length * 10 };
      }),
    };
    const created = stubCanvas(ctx);
    forceTextWidthFallback(false);
    expect(textWidth('abcd', 15, 'bold')).toBe(40);
    expect(textWidth('abcd', 15, 'bold')).toBe(40);
    expect(textWidth('')).toBe(10);
    expect(ctx.measureText.mock.calls.map((c) => c[0])).toEqual(['abcd', ' ']);
    expect(fonts).toEqual([
      'bold 15px ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, sans-serif',
      '14px ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, sans-serif',
    ]);
    expect(created).toHaveBeenCalledTimes(1);
  });

  it('falls back to the estimate when no context can be made, and does not try again', () => {
    const created = stubCanvas(null);
    vi.stubGlobal('document', undefined);
    forceTextWidthFallback(false);
    expect(textWidth('abc')).toBeCloseTo(25.2, 10);
    expect(textWidth('abcd')).toBeCloseTo(33.6, 10);
    expect(created).toHaveBeenCalledTimes(1);
  });
});
