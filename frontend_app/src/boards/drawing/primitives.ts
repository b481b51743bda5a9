// Small canvas routines shared by the item drawings.

/** Only what text fitting needs, so it can be measured without a canvas. */
export interface TextMeasurer {
  measureText(text: string): { width: number };
}

const ELLIPSIS = '…';

/** Bitmap pixels per world unit under the context's transform. */
export function transformScale(ctx: CanvasRenderingContext2D): number {
  const m = ctx.getTransform();
  return Math.hypot(m.a, m.b);
}

/** Below this many bitmap pixels of blur a shadow is a smudge nobody sees, but still a blur to raster. */
export const SHADOW_MIN_PX = 2;

/**
 * Canvas shadows ignore the transform: blur and offset are bitmap pixels.
 * World-unit shadows are turned into pixels here, so a shadow keeps its size
 * relative to the item at every zoom. Zoomed far out (a whole large board in
 * view) the shadow is left out: a thousand tiny blurs cost a frame or more.
 */
export function worldShadow(
  ctx: CanvasRenderingContext2D,
  colour: string,
  blur: number,
  dx = 0,
  dy = 0,
  scale = transformScale(ctx),
): void {
  if (blur * scale < SHADOW_MIN_PX) {
    ctx.shadowColor = 'transparent';
    ctx.shadowBlur = 0;
    ctx.shadowOffsetX = 0;
    ctx.shadowOffsetY = 0;
    return;
  }
  ctx.shadowColor = colour;
  ctx.shadowBlur = blur * scale;
  ctx.shadowOffsetX = dx * scale;
  ctx.shadowOffsetY = dy * scale;
}

export function roundRectPath(
  ctx: CanvasRenderingContext2D,
  x: number,
  y: number,
  w: number,
  h: number,
  r: number,
): void {
  const rr = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + rr, y);
  ctx.arcTo(x + w, y, x + w, y + h, rr);
  ctx.arcTo(x + w, y + h, x, y + h, rr);
  ctx.arcTo(x, y + h, x, y, rr);
  ctx.arcTo(x, y, x + w, y, rr);
  ctx.closePath();
}

/** The text, or its longest prefix that fits with an ellipsis after it. */
export function fitText(ctx: TextMeasurer, text: string, maxWidth: number): string {
  if (text === '' || ctx.measureText(text).width <= maxWidth) return text;
  let lo = 0;
  let hi = text.length;
  while (lo < hi) {
    const mid = Math.floor((lo + hi + 1) / 2);
    if (ctx.measureText(text.slice(0, mid) + ELLIPSIS).width <= maxWidth) lo = mid;
    else hi = mid - 1;
  }
  return text.slice(0, lo) + ELLIPSIS;
}

/**
 * The lines `wrapText` draws: greedy filling by measured width; a word wider
 * than the line stands alone, unshortened; the last allowed line, when words
 * are left over, is shortened with an ellipsis and the rest is dropped.
 */
export function wrapLines(ctx: TextMeasurer, text: string, maxWidth: number, maxLines = 6): string[] {
  const words = text.split(/\s+/).filter((w) => w !== '');
  const lines: string[] = [];
  let line = '';
  for (let i = 0; i < words.length; i += 1) {
    const word = words[i]!;
    const candidate = line === '' ? word : `${line} ${word}`;
    if (line === '' || ctx.measureText(candidate).width <= maxWidth) {
      line = candidate;
      continue;
    }
    if (lines.length === maxLines - 1) {
      lines.push(fitText(ctx, line, maxWidth));
      return lines;
    }
    lines.push(line);
    line = word;
  }
  if (line !== '') lines.push(line);
  return lines;
}

export function wrapText(
  ctx: CanvasRenderingContext2D,
  text: string,
  x: number,
  y: number,
  maxWidth: number,
  lineHeight: number,
  maxLines = 6,
): void {
  wrapLines(ctx, text, maxWidth, maxLines).forEach((line, i) => ctx.fillText(line, x, y + i * lineHeight));
}

// The pin's highlight is left out below this radius in bitmap pixels: a
// speck that tints part of one pixel, and a thousand of them cost a frame.
const HIGHLIGHT_MIN_PX = 0.5;

export function drawPin(
  ctx: CanvasRenderingContext2D,
  x: number,
  y: number,
  colour: string,
  scale = transformScale(ctx),
): void {
  ctx.save();
  worldShadow(ctx, 'rgba(0,0,0,0.5)', 5, 0, 0, scale);
  ctx.fillStyle = colour;
  ctx.beginPath();
  ctx.arc(x, y, 6, 0, Math.PI * 2);
  ctx.fill();
  if (2.2 * scale >= HIGHLIGHT_MIN_PX) {
    ctx.shadowColor = 'transparent';
    ctx.shadowBlur = 0;
    ctx.fillStyle = 'rgba(255,255,255,0.35)';
    ctx.beginPath();
    ctx.arc(x - 2, y - 2, 2.2, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.restore();
}
