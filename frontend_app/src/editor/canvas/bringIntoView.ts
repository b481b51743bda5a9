import { VIEW_MARGIN, VIEW_MARGIN_TOP } from './constants';
import type { Box } from './boxes';
import { nudgePan, type View } from './viewTransform';

/**
 * The pan shift that brings a box back inside the canvas with a margin
 * (more at the top, where the toolbar's popovers open). Zero when it is
 * already inside.
 */
export function intoViewOffset(view: View, box: Box, width: number, height: number): { dx: number; dy: number } {
  const left = view.pan.x + box.x * view.zoom;
  const top = view.pan.y + box.y * view.zoom;
  const right = left + box.w * view.zoom;
  const bottom = top + box.h * view.zoom;
  let dx = 0;
  if (left < VIEW_MARGIN) dx = VIEW_MARGIN - left;
  else if (right > width - VIEW_MARGIN) dx = width - VIEW_MARGIN - right;
  let dy = 0;
  if (top < VIEW_MARGIN_TOP) dy = VIEW_MARGIN_TOP - top;
  else if (bottom > height - VIEW_MARGIN) dy = height - VIEW_MARGIN - bottom;
  return { dx, dy };
}

/** The view with the box brought into sight; the same view when there is no box. */
export function bringBoxIntoView(view: View, box: Box | undefined, width: number, height: number): View {
  if (!box) return view;
  const { dx, dy } = intoViewOffset(view, box, width, height);
  return nudgePan(view, dx, dy);
}
