import { describe, expect, it } from 'vitest';
import {
  applyView,
  beginPan,
  beginPinch,
  continuePan,
  continuePinch,
  nudgePan,
  toCanvas,
  zoomBy,
  type View,
} from './viewTransform';
import { WHEEL_ZOOM_FACTOR, ZOOM_STEP } from './constants';

const view = (x: number, y: number, zoom: number): View => ({ pan: { x, y }, zoom });
const rect = { left: 30, top: 50 };

/** Where a canvas point is shown, in client coordinates. */
const onScreen = (v: View, p: { x: number; y: number }) => ({
  x: rect.left + v.pan.x + p.x * v.zoom,
  y: rect.top + v.pan.y + p.y * v.zoom,
});

describe('zooming', () => {
  it.each([
    { name: 'Ctrl+wheel deltaY 100 lowers the zoom by 0.1', from: 1, deltaY: 100, zoom: 0.9 },
    { name: 'Ctrl+wheel deltaY -250 raises it by 0.25', from: 1.5, deltaY: -250, zoom: 1.75 },
    { name: 'a wheel step past the top stops at 3', from: 2.95, deltaY: -200, zoom: 3 },
    { name: 'a wheel step past the bottom stops at 0.3', from: 0.35, deltaY: 300, zoom: 0.3 },
  ])('$name, keeping the canvas point under the pointer in place', ({ from, deltaY, zoom }) => {
    const before = view(160, 300, from);
    const client = { x: 412, y: 237 };
    const pointer = { x: client.x - rect.left, y: client.y - rect.top };
    const under = toCanvas(before, client.x, client.y, rect);
    const after = zoomBy(before, -deltaY * WHEEL_ZOOM_FACTOR, pointer);
    expect(after.zoom).toBeCloseTo(zoom, 10);
    const shown = onScreen(after, under);
    expect(shown.x).toBeCloseTo(client.x, 9);
    expect(shown.y).toBeCloseTo(client.y, 9);
  });

  it('clamps button steps: 2.9 gives 3, and again 3; 0.4 gives 0.3', () => {
    const centre = { x: 400, y: 300 };
    const once = zoomBy(view(0, 0, 2.9), ZOOM_STEP, centre);
    expect(once.zoom).toBe(3);
    const twice = zoomBy(once, ZOOM_STEP, centre);
    expect(twice.zoom).toBe(3);
    expect(twice.pan).toEqual(once.pan);
    expect(zoomBy(view(0, 0, 0.4), -ZOOM_STEP, centre).zoom).toBe(0.3);
  });

  it('keeps button steps on their values: in and out again is 1, three steps in is 1.45', () => {
    const centre = { x: 400, y: 300 };
    expect(zoomBy(zoomBy(view(0, 0, 1), ZOOM_STEP, centre), -ZOOM_STEP, centre).zoom).toBe(1);
    let v = view(0, 0, 1);
    for (let i = 0; i < 3; i += 1) v = zoomBy(v, ZOOM_STEP, centre);
    expect(v.zoom).toBe(1.45);
  });

  it('clamps a stored view into range, and treats junk zoom as the minimum', () => {
    expect(applyView(view(1, 2, 5)).zoom).toBe(3);
    expect(applyView(view(1, 2, 0.01)).zoom).toBe(0.3);
    expect(applyView(view(1, 2, Number.NaN)).zoom).toBe(0.3);
  });
});

describe('pinching', () => {
  const start = view(100, 100, 1);
  const a = { x: 200, y: 300 };
  const b = { x: 400, y: 300 };

  it('zooms by the finger distance ratio about the starting midpoint', () => {
    const g = beginPinch(start, a, b);
    const wide = continuePinch(g, { x: 150, y: 300 }, { x: 450, y: 300 }, start);
    expect(wide.zoom).toBeCloseTo(1.5, 10);
    // the midpoint (300, 300) still shows the same canvas point
    expect(wide.pan.x + 200 * wide.zoom).toBeCloseTo(300, 9);
    expect(wide.pan.y + 200 * wide.zoom).toBeCloseTo(300, 9);
  });

  it('follows the midpoint as both fingers move together', () => {
    const g = beginPinch(start, a, b);
    const moved = continuePinch(g, { x: 230, y: 280 }, { x: 430, y: 280 }, start);
    expect(moved).toEqual(view(130, 80, 1));
  });

  it.each([
    {
      name: 'reaches 4 but not beyond',
      to: [
        { x: 0, y: 300 },
        { x: 1000, y: 300 },
      ],
      zoom: 4,
    },
    {
      name: 'reaches 0.2 but not below',
      to: [
        { x: 299, y: 300 },
        { x: 301, y: 300 },
      ],
      zoom: 0.2,
    },
  ])('$name; the next button step brings the zoom back into 0.3 to 3', ({ to, zoom }) => {
    const g = beginPinch(start, a, b);
    const pinched = continuePinch(g, to[0]!, to[1]!, start);
    expect(pinched.zoom).toBeCloseTo(zoom, 10);
    const stepped = zoomBy(pinched, zoom > 1 ? ZOOM_STEP : -ZOOM_STEP, { x: 0, y: 0 });
    expect(stepped.zoom).toBe(zoom > 1 ? 3 : 0.3);
  });

  it('changes nothing when the fingers started on the same spot', () => {
    const g = beginPinch(start, a, a);
    const current = view(5, 6, 1.2);
    expect(continuePinch(g, a, b, current)).toBe(current);
  });
});

describe('panning', () => {
  it('adds each pointer movement to the pan, and a zero nudge changes nothing', () => {
    let gesture = beginPan(10, 10);
    let v = view(0, 0, 2);
    for (const [x, y] of [
      [15, 12],
      [25, 2],
    ] as const) {
      const next = continuePan(gesture, v, x, y);
      gesture = next.gesture;
      v = next.view;
    }
    expect(v).toEqual(view(15, -8, 2));
    expect(nudgePan(v, 0, 0)).toBe(v);
  });

  it('converts client points to canvas units', () => {
    expect(toCanvas(view(100, 40, 2), 230, 190, rect)).toEqual({ x: 50, y: 50 });
  });
});
