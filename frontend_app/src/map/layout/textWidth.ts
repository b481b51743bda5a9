import { MEASURE_TEXT_SIZE, TEXT_FONT_FAMILY } from './constants';

type MeasureContext = { font: string; measureText(text: string): { width: number } };

// undefined: not tried yet; null: no canvas here, and we never try again.
let context: MeasureContext | null | undefined;
const cache = new Map<string, number>();
const CACHE_LIMIT = 20_000;

function createContext(): MeasureContext | null {
  try {
    if (typeof OffscreenCanvas !== 'undefined') {
      const ctx = new OffscreenCanvas(1, 1).getContext('2d');
      if (ctx) return ctx;
    }
    if (typeof document !== 'undefined') {
      const ctx = document.createElement('canvas').getContext('2d');
      if (ctx) return ctx;
    }
  } catch {
    // fall through to the estimate
  }
  return null;
}

export function fontFor(size: number, weight?: string): string {
  return `${weight ? `${weight} ` : ''}${size}px ${TEXT_FONT_FAMILY}`;
}

/** Estimate used where no canvas exists (tests, workers without OffscreenCanvas). */
export function estimatedTextWidth(text: string, size: number): number {
  let chars = 0;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    // the low half of a surrogate pair belongs to the character before it
    if (code < 0xdc00 || code > 0xdfff) chars += 1;
  }
  return chars * size * 0.6;
}

/** Drawn width of one line of text. One off-screen context serves every measurement. */
export function textWidth(text: string, size: number = MEASURE_TEXT_SIZE, weight?: string): number {
  if (context === undefined) context = createContext();
  if (context === null) return estimatedTextWidth(text, size);
  const font = fontFor(size, weight);
  const key = `${font}\u0000${text}`;
  const hit = cache.get(key);
  if (hit !== undefined) return hit;
  if (context.font !== font) context.font = font;
  const width = context.measureText(text === '' ? ' ' : text).width;
  if (cache.size >= CACHE_LIMIT) cache.clear();
  cache.set(key, width);
  return width;
}

/**
 * Makes every later measurement use the estimate (deterministic geometry in
 * tests), or, with false, lets the next measurement look for a canvas again.
 */
export function forceTextWidthFallback(on = true): void {
  context = on ? null : undefined;
  cache.clear();
}
