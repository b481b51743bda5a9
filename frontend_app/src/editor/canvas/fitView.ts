import { ROOT_ID } from '../../map';
import { FIT_PADDING, MAX_FIT_ZOOM } from './constants';
import type { BoxMap } from './boxes';
import { clampZoom, type View } from './viewTransform';

export interface Bounds {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

/** Bounds of every laid-out box (date badges not included); null without boxes. */
export function layoutBounds(boxes: BoxMap): Bounds | null {
  let bounds: Bounds | null = null;
  for (const b of boxes.values()) {
    if (!bounds) bounds = { minX: b.x, minY: b.y, maxX: b.x + b.w, maxY: b.y + b.h };
    else {
      bounds.minX = Math.min(bounds.minX, b.x);
      bounds.minY = Math.min(bounds.minY, b.y);
      bounds.maxX = Math.max(bounds.maxX, b.x + b.w);
      bounds.maxY = Math.max(bounds.maxY, b.y + b.h);
    }
  }
  return bounds;
}

/**
 * The view that shows the whole map with a margin, never closer than
 * 2×; a map too large for the smallest zoom keeps its top-left corner at
 * the margin. Null when there is nothing to fit or no canvas to fit into.
 */
export function fitView(boxes: BoxMap, width: number, height: number): View | null {
  if (!(width > 0) || !(height > 0)) return null;
  const b = layoutBounds(boxes);
  if (!b) return null;
  const bw = b.maxX - b.minX || 1;
  const bh = b.maxY - b.minY || 1;
  const inner = 2 * FIT_PADDING;
  const zoom = clampZoom(Math.min((width - inner) / bw, (height - inner) / bh, MAX_FIT_ZOOM));
  return { pan: { x: FIT_PADDING - b.minX * zoom, y: FIT_PADDING - b.minY * zoom }, zoom };
}

/** Does any box stand, at least in part, inside a canvas of this size under the view? */
export function viewShowsAnyBox(boxes: BoxMap, view: View, width: number, height: number): boolean {
  const { pan, zoom } = view;
  const shows = (b: { x: number; y: number; w: number; h: number }) => {
    const left = pan.x + b.x * zoom;
    const top = pan.y + b.y * zoom;
    return left < width && top < height && left + b.w * zoom > 0 && top + b.h * zoom > 0;
  };
  // The root comes last in a layout and is usually in view: ask it first.
  const root = boxes.get(ROOT_ID);
  if (root && shows(root)) return true;
  for (const b of boxes.values()) if (shows(b)) return true;
  return false;
}
