// The board camera and its two springs: the zoom spring eases wheel zooms
// about a focus point, the fit flight eases the camera onto the content.
// Pure arithmetic; the engine steps it once per drawn frame.
import { ZOOM_MAX, ZOOM_MIN } from './normalizeBoardDocument';
import type { Point, Rect } from './geometry';

export { ZOOM_MAX, ZOOM_MIN };

export interface Camera {
  x: number;
  y: number;
  zoom: number;
}

export interface CameraMotion {
  camera: Camera;
  targetZoom: number;
  zoomVelocity: number;
  focusWorld: Point;
  focusScreen: Point;
  flight: Camera | null;
  vx: number;
  vy: number;
}

export const STEP = 1 / 60;

export const clampZoom = (z: number): number => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));

export function newMotion(): CameraMotion {
  return {
    camera: { x: 0, y: 0, zoom: 1 },
    targetZoom: 1,
    zoomVelocity: 0,
    focusWorld: { x: 0, y: 0 },
    focusScreen: { x: 0, y: 0 },
    flight: null,
    vx: 0,
    vy: 0,
  };
}

export function screenToWorld(c: Camera, x: number, y: number): Point {
  return { x: (x - c.x) / c.zoom, y: (y - c.y) / c.zoom };
}

export function worldToScreen(c: Camera, x: number, y: number): Point {
  return { x: x * c.zoom + c.x, y: y * c.zoom + c.y };
}

/** Whether a step would move anything: the engine keeps drawing only while this holds. */
export function isMoving(m: CameraMotion): boolean {
  return m.flight !== null || m.camera.zoom !== m.targetZoom || m.zoomVelocity !== 0;
}

/** The camera a moving motion comes to rest at. */
export function restingCamera(m: CameraMotion): Camera {
  if (m.flight) return { ...m.flight };
  const zoom = m.targetZoom;
  return { zoom, x: m.focusScreen.x - m.focusWorld.x * zoom, y: m.focusScreen.y - m.focusWorld.y * zoom };
}

function placeFromFocus(m: CameraMotion): void {
  m.camera.x = m.focusScreen.x - m.focusWorld.x * m.camera.zoom;
  m.camera.y = m.focusScreen.y - m.focusWorld.y * m.camera.zoom;
}

/** One animation step; answers whether the zoom changed (for the zoom readout). */
export function stepMotion(m: CameraMotion, dt = STEP): boolean {
  const cam = m.camera;
  if (m.flight) {
    const f = m.flight;
    const ez = f.zoom - cam.zoom;
    m.zoomVelocity += (140 * ez - 23 * m.zoomVelocity) * dt;
    cam.zoom = clampZoom(cam.zoom + m.zoomVelocity * dt);
    const ex = f.x - cam.x;
    m.vx += (140 * ex - 23 * m.vx) * dt;
    cam.x += m.vx * dt;
    const ey = f.y - cam.y;
    m.vy += (140 * ey - 23 * m.vy) * dt;
    cam.y += m.vy * dt;
    const settled =
      Math.abs(ez) < 0.0004 &&
      Math.abs(ex) < 0.4 &&
      Math.abs(ey) < 0.4 &&
      Math.abs(m.zoomVelocity) < 0.0004 &&
      Math.abs(m.vx) < 0.4 &&
      Math.abs(m.vy) < 0.4;
    if (settled) {
      cam.zoom = f.zoom;
      cam.x = f.x;
      cam.y = f.y;
      m.zoomVelocity = 0;
      m.vx = 0;
      m.vy = 0;
      m.targetZoom = f.zoom;
      m.flight = null;
    }
    return true;
  }
  const e = m.targetZoom - cam.zoom;
  if (Math.abs(e) < 0.00004 && Math.abs(m.zoomVelocity) < 0.00004) {
    m.zoomVelocity = 0;
    if (cam.zoom === m.targetZoom) return false;
    cam.zoom = m.targetZoom;
    placeFromFocus(m);
    return true;
  }
  m.zoomVelocity += (100 * e - 19 * m.zoomVelocity) * dt;
  cam.zoom = clampZoom(cam.zoom + m.zoomVelocity * dt);
  placeFromFocus(m);
  return true;
}

/** Zooms about screen point (x, y); quick ticks add up on the target zoom. */
export function zoomAt(m: CameraMotion, x: number, y: number, factor: number): void {
  m.targetZoom = clampZoom(m.targetZoom * factor);
  m.focusWorld = screenToWorld(m.camera, x, y);
  m.focusScreen = { x, y };
  m.flight = null;
  m.vx = 0;
  m.vy = 0;
}

/** Keeps a pan made while the zoom spring moves. */
export function shiftZoomFocus(m: CameraMotion, dx: number, dy: number): void {
  m.focusScreen = { x: m.focusScreen.x + dx, y: m.focusScreen.y + dy };
}

/** The camera that centres `rects` in a viewport, at most at `maxZoom`, or null when there is nothing to fit. */
export function fitCamera(
  rects: readonly Rect[],
  width: number,
  height: number,
  padding: number,
  maxZoom = 2,
): Camera | null {
  if (rects.length === 0) return null;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const r of rects) {
    left = Math.min(left, r.x);
    top = Math.min(top, r.y);
    right = Math.max(right, r.x + r.width);
    bottom = Math.max(bottom, r.y + r.height);
  }
  const cw = Math.max(1, right - left);
  const ch = Math.max(1, bottom - top);
  const zoom = Math.max(ZOOM_MIN, Math.min((width - 2 * padding) / cw, (height - 2 * padding) / ch, maxZoom));
  return { zoom, x: width / 2 - (left + cw / 2) * zoom, y: height / 2 - (top + ch / 2) * zoom };
}

export function fitTo(m: CameraMotion, target: Camera, immediate: boolean): void {
  m.zoomVelocity = 0;
  m.vx = 0;
  m.vy = 0;
  m.targetZoom = target.zoom;
  if (immediate) {
    m.camera.x = target.x;
    m.camera.y = target.y;
    m.camera.zoom = target.zoom;
    m.flight = null;
  } else {
    m.flight = { ...target };
  }
}

/** Sets the camera to a saved view and holds it there. */
export function holdView(m: CameraMotion, view: Camera): void {
  m.camera.x = view.x;
  m.camera.y = view.y;
  m.camera.zoom = clampZoom(view.zoom);
  m.targetZoom = m.camera.zoom;
  m.zoomVelocity = 0;
  m.flight = null;
  m.vx = 0;
  m.vy = 0;
}
