import { MEASURE_TEXT_SIZE, TEXT_FONT_FAMILY } from './constants';

type MeasureContext = { font: string; measureText(text: string): { width: number } };

// undefined: not tried yet; null: no canvas here, and we never try again.
let context: MeasureContext | null | undefined;
// The font last given to the context. Reading `context.font` back answers the
// browser's normalised form, which never equals ours, so comparing with it
// would set (and parse) the font again for every measurement.
let contextFont: string | null = null;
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

// The font strings, made once per weight and size: a layout asks for a font
// for every node, and building and hashing the same long string each time
// showed in the profile of opening a large map.
const fonts = new Map<string, Map<number, string>>();

export function fontFor(size: number, weight?: string): string {
  const w = weight ?? '';
  let bySize = fonts.get(w);
  if (!bySize) {
    bySize = new Map();
    fonts.set(w, bySize);
  }
  let font = bySize.get(size);
  if (font === undefined) {
    font = `${weight ? `${weight} ` : ''}${size}px ${TEXT_FONT_FAMILY}`;
    bySize.set(size, font);
  }
  return font;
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

// Shaping a text is slow in the browser (tens of microseconds per text, so
// seconds for a large map), while a text of Latin letters, digits and
// punctuation is shaped as the sum of its characters' advances plus a
// kerning adjustment per neighbouring pair. So such a text's width is built
// from cached character and pair widths, each measured once per font; other
// scripts, combining marks and emoji are measured whole.
const COMPOSABLE = /^[\u0020-\u007e\u00a0-\u024f]*$/;
// Character and pair widths, per font, keyed by character codes (every
// composable character is one UTF-16 unit below 0x250).
interface Pieces {
  chars: Float64Array;
  /** Kerning of pairs of ASCII characters, the common case, in a flat table (NaN: not measured yet). */
  asciiPairs: Float64Array;
  pairs: Map<number, number>;
}
const ASCII = 0x80;
const CHAR_LIMIT = 0x250;
const pieces = new Map<string, Pieces>();
let pieceCount = 0;

function composedWidth(ctx: MeasureContext, font: string, text: string): number {
  let known = pieces.get(font);
  if (!known) {
    known = {
      chars: new Float64Array(CHAR_LIMIT).fill(Number.NaN),
      asciiPairs: new Float64Array(ASCII * ASCII).fill(Number.NaN),
      pairs: new Map(),
    };
    pieces.set(font, known);
  }
  const { chars, asciiPairs, pairs } = known;
  let width = 0;
  let previous = -1;
  let previousWidth = 0;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    let own = chars[code] as number;
    if (Number.isNaN(own)) {
      own = measureWhole(ctx, font, text[i] as string);
      chars[code] = own;
    }
    width += own;
    if (previous >= 0 && previous < ASCII && code < ASCII) {
      const slot = previous * ASCII + code;
      let kern = asciiPairs[slot] as number;
      if (Number.isNaN(kern)) {
        kern = measureWhole(ctx, font, text.slice(i - 1, i + 1)) - previousWidth - own;
        asciiPairs[slot] = kern;
      }
      width += kern;
    } else if (previous >= 0) {
      // The pair's kerning: what the pair measures beyond its two characters.
      const key = previous * CHAR_LIMIT + code;
      let kern = pairs.get(key);
      if (kern === undefined) {
        kern = measureWhole(ctx, font, text.slice(i - 1, i + 1)) - previousWidth - own;
        pairs.set(key, kern);
        pieceCount += 1;
      }
      width += kern;
    }
    previous = code;
    previousWidth = own;
  }
  return width;
}

// Widths of texts measured whole (other scripts, emoji), per font. Composed
// texts are not kept: adding up their cached pieces costs no more than
// finding them here, and a large map would fill the cache with one entry per node.
const cache = new Map<string, Map<string, number>>();
let cachedCount = 0;

/** Drawn width of one line of text. One off-screen context serves every measurement. */
export function textWidth(text: string, size: number = MEASURE_TEXT_SIZE, weight?: string): number {
  if (context === undefined) context = createContext();
  if (context === null) return estimatedTextWidth(text, size);
  const font = fontFor(size, weight);
  const measured = text === '' ? ' ' : text;
  if (COMPOSABLE.test(measured)) {
    if (pieceCount >= CACHE_LIMIT) {
      pieces.clear();
      pieceCount = 0;
    }
    return composedWidth(context, font, measured);
  }
  let texts = cache.get(font);
  if (!texts) {
    texts = new Map();
    cache.set(font, texts);
  }
  const hit = texts.get(text);
  if (hit !== undefined) return hit;
  if (cachedCount >= CACHE_LIMIT) {
    cache.clear();
    cachedCount = 0;
    texts = new Map();
    cache.set(font, texts);
  }
  const width = measureWhole(context, font, measured);
  texts.set(text, width);
  cachedCount += 1;
  return width;
}

function measureWhole(ctx: MeasureContext, font: string, text: string): number {
  if (contextFont !== font) {
    ctx.font = font;
    contextFont = font;
  }
  return ctx.measureText(text).width;
}

/**
 * Makes every later measurement use the estimate (deterministic geometry in
 * tests), or, with false, lets the next measurement look for a canvas again.
 */
export function forceTextWidthFallback(on = true): void {
  context = on ? null : undefined;
  contextFont = null;
  cache.clear();
  cachedCount = 0;
  pieces.clear();
  pieceCount = 0;
}
