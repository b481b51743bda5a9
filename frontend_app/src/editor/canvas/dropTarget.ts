import { DROP_RADIUS } from './constants';
import { centreOf, type BoxMap } from './boxes';
import type { Point } from './viewTransform';

/**
 * The node a dragged node would be dropped onto: the first in layout order
 * (deepest first) whose box centre lies within the drop radius of the
 * dragged box's top-left corner. The corner, not the centre, so a wide
 * node need not be dragged its whole width to reach a target.
 */
export function findDropTarget(boxes: BoxMap, draggedId: string, corner: Point): string | null {
  for (const [id, box] of boxes) {
    if (id === draggedId) continue;
    const c = centreOf(box);
    if (Math.hypot(c.x - corner.x, c.y - corner.y) < DROP_RADIUS) return id;
  }
  return null;
}
