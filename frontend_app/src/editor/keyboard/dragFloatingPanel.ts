import type { PanelPosition } from '../../shell';

export const PANEL_EDGE = 8;

/** Keeps a floating panel inside its area with an 8 px edge; a panel too big for the area stays at 8. */
export function clampPanelPosition(
  left: number,
  top: number,
  panel: { width: number; height: number },
  area: { width: number; height: number },
): PanelPosition {
  const clamp = (v: number, room: number) => Math.max(PANEL_EDGE, Math.min(v, room - PANEL_EDGE));
  return { x: clamp(left, area.width - panel.width), y: clamp(top, area.height - panel.height) };
}

/**
 * Drags a panel by its header: the panel follows the mouse with the grab
 * offset kept, each position (relative to the area's top-left corner)
 * handed to `onMove` at once, until the button is released.
 */
export function dragFloatingPanel(
  event: { clientX: number; clientY: number; preventDefault: () => void },
  panel: HTMLElement,
  area: HTMLElement,
  onMove: (pos: PanelPosition) => void,
): () => void {
  const panelRect = panel.getBoundingClientRect();
  const grabX = event.clientX - panelRect.left;
  const grabY = event.clientY - panelRect.top;
  event.preventDefault();
  const move = (e: MouseEvent) => {
    const areaRect = area.getBoundingClientRect();
    const size = panel.getBoundingClientRect();
    onMove(
      clampPanelPosition(
        e.clientX - areaRect.left - grabX,
        e.clientY - areaRect.top - grabY,
        { width: size.width, height: size.height },
        { width: areaRect.width, height: areaRect.height },
      ),
    );
  };
  const stop = () => {
    window.removeEventListener('mousemove', move);
    window.removeEventListener('mouseup', stop);
  };
  window.addEventListener('mousemove', move);
  window.addEventListener('mouseup', stop);
  return stop;
}
