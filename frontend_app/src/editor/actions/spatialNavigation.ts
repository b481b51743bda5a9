import type { Box } from '../canvas/boxes';
import type { NavDirection } from './editorKeyAction';

/** Nodes closer than this along the arrow's axis do not count as lying in its direction. */
export const NAV_MIN_DISTANCE = 5;
/** How much the distance across the arrow's axis weighs against the distance along it. */
export const NAV_CROSS_WEIGHT = 0.35;

/**
 * The node an arrow key moves to: among the nodes whose centre lies more
 * than 5 units away in the arrow's direction, the one with the lowest
 * |along| + 0.35 × |across|; the first in layout order on a tie. Only the
 * focus set counts when it is given and not empty. Null when nothing lies
 * that way or the selected node has no box.
 */
export function spatialNavigation(
  boxes: ReadonlyMap<string, Box>,
  selectedId: string,
  direction: NavDirection,
  focusSet?: ReadonlySet<string> | null,
): string | null {
  const from = boxes.get(selectedId);
  if (!from) return null;
  const fx = from.x + from.w / 2;
  const fy = from.y + from.h / 2;
  const restrict = focusSet && focusSet.size > 0 ? focusSet : null;
  const vertical = direction === 'ArrowUp' || direction === 'ArrowDown';
  let best: string | null = null;
  let bestScore = Infinity;
  for (const [id, box] of boxes) {
    if (id === selectedId || (restrict && !restrict.has(id))) continue;
    const dx = box.x + box.w / 2 - fx;
    const dy = box.y + box.h / 2 - fy;
    const inDirection =
      direction === 'ArrowUp'
        ? dy < -NAV_MIN_DISTANCE
        : direction === 'ArrowDown'
          ? dy > NAV_MIN_DISTANCE
          : direction === 'ArrowLeft'
            ? dx < -NAV_MIN_DISTANCE
            : dx > NAV_MIN_DISTANCE;
    if (!inDirection) continue;
    const score = vertical
      ? Math.abs(dy) + NAV_CROSS_WEIGHT * Math.abs(dx)
      : Math.abs(dx) + NAV_CROSS_WEIGHT * Math.abs(dy);
    if (score < bestScore) {
      bestScore = score;
      best = id;
    }
  }
  return best;
}

export interface NavigationResult {
  selectedId: string;
  multiSelection: Set<string>;
}

/**
 * The selection after an arrow key: with Shift the old and the new node
 * both join the multi-selection, without it the multi-selection empties.
 * Null when there is no node to move to.
 */
export function navigateSelection(
  boxes: ReadonlyMap<string, Box>,
  selectedId: string,
  multiSelection: ReadonlySet<string>,
  direction: NavDirection,
  extend: boolean,
  focusSet?: ReadonlySet<string> | null,
): NavigationResult | null {
  const winner = spatialNavigation(boxes, selectedId, direction, focusSet);
  if (winner === null) return null;
  const multi = extend ? new Set([...multiSelection, selectedId, winner]) : new Set<string>();
  return { selectedId: winner, multiSelection: multi };
}
