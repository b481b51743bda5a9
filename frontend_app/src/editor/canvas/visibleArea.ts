import type { MapRect } from '../../map';
import type { View } from './viewTransform';

/** Maps with fewer laid-out nodes are drawn whole. */
export const CULL_FROM_NODES = 1500;

export interface StageSize {
  width: number;
  height: number;
}

/** The part of the map a canvas of this size shows under the view, in map units. */
export function viewArea(view: View, stage: StageSize): MapRect {
  return {
    x: -view.pan.x / view.zoom,
    y: -view.pan.y / view.zoom,
    w: stage.width / view.zoom,
    h: stage.height / view.zoom,
  };
}

function contains(outer: MapRect, inner: MapRect): boolean {
  return (
    inner.x >= outer.x &&
    inner.y >= outer.y &&
    inner.x + inner.w <= outer.x + outer.w &&
    inner.y + inner.h <= outer.y + outer.h
  );
}

/** Views drawn around the view once a map is open: panning inside them redraws nothing. */
export const DRAWN_MARGIN = 1;
/** Nothing is drawn around the view in a large map's first frame, which should not wait for the margin. */
export const OPENING_MARGIN = 0;

/**
 * The area whose nodes are drawn: the view with `margin` times its width
 * and height around it. It stays as it is while the view moves inside it,
 * and moves on once the view leaves it or the zoom makes it far larger than
 * needed. Null: draw everything (a small map, or no canvas size known yet).
 */
export function drawnArea(
  current: MapRect | null,
  view: View,
  stage: StageSize | null,
  nodeCount: number,
  margin: number = DRAWN_MARGIN,
): MapRect | null {
  if (!stage || !(stage.width > 0 && stage.height > 0) || nodeCount < CULL_FROM_NODES) return null;
  const seen = viewArea(view, stage);
  if (current && contains(current, seen) && current.w * current.h <= 16 * seen.w * seen.h) return current;
  return {
    x: seen.x - seen.w * margin,
    y: seen.y - seen.h * margin,
    w: seen.w * (1 + 2 * margin),
    h: seen.h * (1 + 2 * margin),
  };
}
