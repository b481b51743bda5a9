// The view: where canvas point (0, 0) is shown (pan, screen pixels inside the
// canvas element) and the zoom factor. A canvas point p is shown at
// pan + p × zoom. Every function answers a new view and leaves its input alone.
import { MAX_PINCH_ZOOM, MAX_ZOOM, MIN_PINCH_ZOOM, MIN_ZOOM } from './constants';

export interface Point {
  x: number;
  y: number;
}

export interface View {
  pan: Point;
  zoom: number;
}

export interface Rect {
  left: number;
  top: number;
}

export function clampZoom(zoom: number, min = MIN_ZOOM, max = MAX_ZOOM): number {
  if (!Number.isFinite(zoom)) return min;
  return Math.min(max, Math.max(min, zoom));
}

/** Installs a view, with its zoom forced into the ordinary range. */
export function applyView(view: View): View {
  return { pan: { x: view.pan.x, y: view.pan.y }, zoom: clampZoom(view.zoom) };
}

/** Zooms to `zoom` keeping the canvas-element point `point` where it is on screen. */
export function zoomTo(view: View, zoom: number, point: Point): View {
  const factor = zoom / view.zoom;
  return {
    pan: { x: point.x - (point.x - view.pan.x) * factor, y: point.y - (point.y - view.pan.y) * factor },
    zoom,
  };
}

/**
 * Adds `delta` to the zoom (clamped to the ordinary range) about a
 * canvas-element point. The sum is rounded to millionths: binary fractions
 * would otherwise drift off the steps (1 + 0.15 - 0.15 is 0.9999999999999999),
 * and a save stores the zoom.
 */
export function zoomBy(view: View, delta: number, point: Point): View {
  return zoomTo(view, clampZoom(Math.round((view.zoom + delta) * 1e6) / 1e6), point);
}

export function nudgePan(view: View, dx: number, dy: number): View {
  if (dx === 0 && dy === 0) return view;
  return { pan: { x: view.pan.x + dx, y: view.pan.y + dy }, zoom: view.zoom };
}

/** Client coordinates to canvas units, given the canvas element's rectangle. */
export function toCanvas(view: View, clientX: number, clientY: number, rect: Rect): Point {
  return {
    x: (clientX - rect.left - view.pan.x) / view.zoom,
    y: (clientY - rect.top - view.pan.y) / view.zoom,
  };
}

/** Pointer panning: each move adds the pointer's movement to the pan. */
export interface PanGesture {
  lastX: number;
  lastY: number;
}

export function beginPan(clientX: number, clientY: number): PanGesture {
  return { lastX: clientX, lastY: clientY };
}

export function continuePan(
  gesture: PanGesture,
  view: View,
  clientX: number,
  clientY: number,
): { gesture: PanGesture; view: View } {
  return {
    gesture: { lastX: clientX, lastY: clientY },
    view: nudgePan(view, clientX - gesture.lastX, clientY - gesture.lastY),
  };
}

/** Two-finger zoom: remembers where the fingers started and the view at that moment. */
export interface PinchGesture {
  distance: number;
  mid: Point;
  view: View;
}

const distanceOf = (a: Point, b: Point) => Math.hypot(b.x - a.x, b.y - a.y);
const midOf = (a: Point, b: Point): Point => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });

/** Points are relative to the canvas element. */
export function beginPinch(view: View, a: Point, b: Point): PinchGesture {
  return { distance: distanceOf(a, b), mid: midOf(a, b), view };
}

export function continuePinch(gesture: PinchGesture, a: Point, b: Point, current: View): View {
  if (!(gesture.distance > 0)) return current;
  const zoom = clampZoom((gesture.view.zoom * distanceOf(a, b)) / gesture.distance, MIN_PINCH_ZOOM, MAX_PINCH_ZOOM);
  const zoomed = zoomTo(gesture.view, zoom, gesture.mid);
  const mid = midOf(a, b);
  return nudgePan(zoomed, mid.x - gesture.mid.x, mid.y - gesture.mid.y);
}
