// Where the node context menu sits: its top-left corner at the pointer,
// moved back inside the visible viewport when it would run past an edge.
// Pointer and viewport are in the same CSS pixels (client coordinates), so
// page zoom and a pinch-zoomed visual viewport need nothing extra.

/** The menu keeps this far from every edge of the viewport. */
export const MENU_EDGE_MARGIN = 8;

export interface ViewportRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface MenuPlacementResult {
  x: number;
  y: number;
  /** Set when the menu is taller than the viewport allows: it scrolls within this height. */
  maxHeight: number | null;
}

function clampAxis(at: number, size: number, start: number, length: number, margin: number): number {
  const low = start + margin;
  const high = start + length - margin - size;
  // Larger than the room: pinned to the start edge.
  if (high < low) return low;
  return Math.min(Math.max(at, low), high);
}

export function placeContextMenu(
  pointer: { x: number; y: number },
  menu: { width: number; height: number },
  viewport: ViewportRect,
  margin = MENU_EDGE_MARGIN,
): MenuPlacementResult {
  const room = Math.max(0, viewport.height - 2 * margin);
  const height = Math.min(menu.height, room);
  return {
    x: clampAxis(pointer.x, menu.width, viewport.left, viewport.width, margin),
    y: clampAxis(pointer.y, height, viewport.top, viewport.height, margin),
    maxHeight: menu.height > room ? room : null,
  };
}

/** The part of the page the user sees now (the visual viewport when the browser has one). */
export function visibleViewport(): ViewportRect {
  const visual = window.visualViewport;
  if (visual) return { left: visual.offsetLeft, top: visual.offsetTop, width: visual.width, height: visual.height };
  return { left: 0, top: 0, width: window.innerWidth, height: window.innerHeight };
}
