// The picture's size and scale: the whole map at zoom 1 with a margin and a
// strip for the badges, kept within the raster budget.
import { NODE_TEXT_SIZE } from '../../map';

export interface PictureBounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const PICTURE_MARGIN = 40;
export const BADGE_STRIP = 80;
export const PIXEL_BUDGET = 16_000_000;
export const SIDE_LIMIT = 16_384;
export const SCALE_LIMIT = 2;
/** Node text smaller than this many pixels cannot be read. */
export const LEGIBLE_TEXT_PX = 6;
/** The drawing's size when it shows none. */
export const FALLBACK_SIZE = { width: 1200, height: 800 } as const;

/** Width and height in map units: the content with its margin and strip, else the drawing's own size. */
export function pictureSize(
  bounds: PictureBounds | null,
  displayed: { width: number; height: number } | null,
): { width: number; height: number } {
  if (!bounds) {
    const ok = displayed && displayed.width > 0 && displayed.height > 0;
    return ok ? { width: Math.ceil(displayed.width), height: Math.ceil(displayed.height) } : { ...FALLBACK_SIZE };
  }
  return {
    width: Math.ceil(bounds.width + 2 * PICTURE_MARGIN),
    height: Math.ceil(bounds.height + 2 * PICTURE_MARGIN + BADGE_STRIP),
  };
}

/** Twice the map's size at most, within the pixel budget and the side limit. */
export function pictureScale(width: number, height: number): number {
  return Math.min(SCALE_LIMIT, Math.sqrt(PIXEL_BUDGET / (width * height)), SIDE_LIMIT / width, SIDE_LIMIT / height);
}

/** The union of the boxes, ignoring empty ones; null when none is left. */
export function unionOfBoxes(boxes: readonly PictureBounds[]): PictureBounds | null {
  let out: { x0: number; y0: number; x1: number; y1: number } | null = null;
  for (const b of boxes) {
    if (!(b.width > 0 || b.height > 0)) continue;
    const next = { x0: b.x, y0: b.y, x1: b.x + b.width, y1: b.y + b.height };
    out = out
      ? {
          x0: Math.min(out.x0, next.x0),
          y0: Math.min(out.y0, next.y0),
          x1: Math.max(out.x1, next.x1),
          y1: Math.max(out.y1, next.y1),
        }
      : next;
  }
  return out ? { x: out.x0, y: out.y0, width: out.x1 - out.x0, height: out.y1 - out.y0 } : null;
}

/** How high a node's text stands in the picture, in pixels. */
export function pictureTextPx(scale: number): number {
  return NODE_TEXT_SIZE * scale;
}
