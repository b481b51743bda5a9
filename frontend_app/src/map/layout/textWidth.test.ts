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
    // Latin text is built from its characters and pairs, each measured once per font.
    expect(ctx.measureText.mock.calls.map((c) => c[0])).toEqual(['a', 'b', 'ab', 'c', 'bc', 'd', 'cd', ' ']);
    expect([...new Set(fonts)]).toEqual([
      'bold 15px ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, sans-serif',
      '14px ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, sans-serif',
    ]);
    expect(created).toHaveBeenCalledTimes(1);
  });

  it('a composed width is the whole text’s width, kerning included; other scripts are measured whole', () => {
    // A shaper with pair kerning: "AV" and "To" sit closer than their letters.
    const KERN: Record<string, number> = { AV: -1.5, To: -0.75 };
    const advance = (ch: string) => (ch === ' ' ? 4 : 7 + (ch.charCodeAt(0) % 5) * 0.25);
    const shaped = (text: string) => {
      const chars = [...text];
      return chars.reduce((w, ch, i) => w + advance(ch) + (i > 0 ? (KERN[chars[i - 1] + ch] ?? 0) : 0), 0);
    };
    const ctx = { font: '', measureText: vi.fn((text: string) => ({ width: shaped(text) })) };
    stubCanvas(ctx);
    forceTextWidthFallback(false);
    for (const text of ['AVAV Tower', 'Today: 12,5 % — Ærø', 'x']) expect(textWidth(text)).toBeCloseTo(shaped(text), 9);
    ctx.measureText.mockClear();
    expect(textWidth('日本語のテキスト')).toBeCloseTo(shaped('日本語のテキスト'), 9);
    expect(textWidth('Café 👍')).toBeCloseTo(shaped('Café 👍'), 9);
    expect(ctx.measureText.mock.calls.map((c) => c[0])).toEqual(['日本語のテキスト', 'Café 👍']);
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
