import { ROOT_ID } from '../../map';
import type { BoxMap } from './boxes';
import { toCanvas, type Rect, type View } from './viewTransform';

/**
 * The node under a client point, boxes tested in reverse layout order (a
 * node before its descendants). Without a hit, or without a canvas
 * rectangle, the selected node stands in unless it is the root: a file
 * dropped on empty canvas goes to the node the user was working on.
 */
export function nodeAtPoint(
  boxes: BoxMap,
  view: View,
  rect: Rect | null,
  clientX: number,
  clientY: number,
  selectedId: string | null,
): string | null {
  const fallback = selectedId && selectedId !== ROOT_ID ? selectedId : null;
  if (!rect) return fallback;
  const p = toCanvas(view, clientX, clientY, rect);
  const entries = [...boxes];
  for (let i = entries.length - 1; i >= 0; i -= 1) {
    const [id, b] = entries[i] as [string, { x: number; y: number; w: number; h: number }];
    if (p.x >= b.x && p.x <= b.x + b.w && p.y >= b.y && p.y <= b.y + b.h) return id;
  }
  return fallback;
}
