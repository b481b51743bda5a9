import { describe, expect, it } from 'vitest';
import {
  fitCamera,
  fitTo,
  isMoving,
  newMotion,
  screenToWorld,
  shiftZoomFocus,
  stepMotion,
  worldToScreen,
  zoomAt,
  type CameraMotion,
} from './camera';

function settle(m: CameraMotion, limit = 5000): number {
  let steps = 0;
  while (isMoving(m) && steps < limit) {
    stepMotion(m);
    steps += 1;
  }
  return steps;
}

describe('zoom spring', () => {
  it('keeps the world point under the pointer while it zooms, and comes to rest', () => {
    const m = newMotion();
    m.camera.x = 50;
    m.camera.y = -20;
    const under = screenToWorld(m.camera, 300, 200);
    zoomAt(m, 300, 200, 2);
    stepMotion(m);
    expect(m.camera.zoom).toBeGreaterThan(1);
    const mid = worldToScreen(m.camera, under.x, under.y);
    expect(mid.x).toBeCloseTo(300, 9);
    expect(mid.y).toBeCloseTo(200, 9);
    expect(settle(m)).toBeLessThan(5000);
    expect(m.camera.zoom).toBe(2);
    expect(worldToScreen(m.camera, under.x, under.y).x).toBeCloseTo(300, 9);
    expect(stepMotion(m)).toBe(false);
  });

  it.each<[string, number, number, number]>([
    ['ticks in, however many', 200, 1.14, 6],
    ['ticks out, however many', 200, 1 / 1.14, 0.08],
  ])('stays within the limits: %s', (_name, ticks, factor, limit) => {
    const m = newMotion();
    for (let i = 0; i < ticks; i += 1) {
      zoomAt(m, 10, 10, factor);
      stepMotion(m);
      expect(m.camera.zoom).toBeGreaterThanOrEqual(0.08);
      expect(m.camera.zoom).toBeLessThanOrEqual(6);
    }
    settle(m);
    expect(m.camera.zoom).toBe(limit);
  });

  it('adds up ticks that arrive while it moves', () => {
    const m = newMotion();
    zoomAt(m, 0, 0, 1.14);
    stepMotion(m);
    zoomAt(m, 0, 0, 1.14);
    expect(m.targetZoom).toBeCloseTo(1.14 * 1.14, 12);
  });

  it('keeps a pan made while it moves', () => {
    const m = newMotion();
    zoomAt(m, 100, 100, 2);
    stepMotion(m);
    const under = screenToWorld(m.camera, 100, 100);
    // the user drags the board 40 right
    m.camera.x += 40;
    shiftZoomFocus(m, 40, 0);
    settle(m);
    expect(worldToScreen(m.camera, under.x, under.y).x).toBeCloseTo(140, 6);
  });
});

describe('fit', () => {
  const rect = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });

  it.each<[string, ReturnType<typeof rect>[], number | null]>([
    ['an empty board: nothing to fit', [], null],
    ['a single card: at most zoom 2', [rect(0, 0, 240, 160)], 2],
    ['content far larger than the canvas: zoom 0.08', [rect(-1e6, 0, 10, 10), rect(1e6, 0, 10, 10)], 0.08],
    ['two cards side by side fill the width', [rect(0, 0, 240, 160), rect(760, 0, 240, 160)], (1000 - 160) / 1000],
  ])('%s', (_name, rects, zoom) => {
    const target = fitCamera(rects, 1000, 640, 80);
    expect(target?.zoom ?? null).toBeCloseTo(zoom as number, 9);
    if (target && rects.length === 1) {
      // centred
      expect(worldToScreen(target, 120, 80)).toEqual({ x: 500, y: 320 });
    }
  });

  it('a board opening on one small card fits it at most at its own size', () => {
    expect(fitCamera([rect(0, 0, 240, 160)], 1000, 640, 80, 1)?.zoom).toBe(1);
    expect(fitCamera([rect(0, 0, 2400, 1600)], 1000, 640, 80, 1)?.zoom).toBeCloseTo((640 - 160) / 1600, 9);
  });

  it('an animated flight ends exactly on its target, even from very far', () => {
    const m = newMotion();
    const target = fitCamera([rect(-1e6, 0, 10, 10), rect(1e6, 0, 10, 10)], 1000, 640, 80)!;
    fitTo(m, target, false);
    expect(settle(m, 100000)).toBeLessThan(100000);
    expect(m.camera).toEqual(target);
    expect(m.flight).toBeNull();
    expect(m.targetZoom).toBe(target.zoom);
  });

  it('a wheel zoom during a flight cancels it and zooms from where the camera is', () => {
    const m = newMotion();
    fitTo(m, { x: 900, y: 900, zoom: 0.5 }, false);
    for (let i = 0; i < 5; i += 1) stepMotion(m);
    const where = { ...m.camera };
    zoomAt(m, 0, 0, 1.14);
    expect(m.flight).toBeNull();
    expect([m.vx, m.vy]).toEqual([0, 0]);
    expect(m.targetZoom).toBeCloseTo(0.5 * 1.14, 12);
    stepMotion(m);
    expect(Math.abs(m.camera.x - where.x)).toBeLessThan(50);
  });
});
