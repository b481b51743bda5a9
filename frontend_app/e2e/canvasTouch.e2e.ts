// Touch on the map canvas (long press, pinch, phone taps) through Chromium's
// own touch input, and the phone layout's breakpoint.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { CDPSession, Page } from 'playwright-core';
import { afterPageTimer } from './harness/browser';
import { DOUBLE_TAP_MS, LONG_PRESS_MS } from '../src/editor/canvas/constants';
import {
  nodeCentre,
  nodeRect,
  openCanvas,
  placeOf,
  snapshot,
  startCanvasEnv,
  type CanvasEnv,
} from './fixtures/canvasPage';

let env: CanvasEnv;
beforeAll(async () => {
  env = await startCanvasEnv();
});
afterAll(async () => {
  await env?.close();
});

type TouchPoint = { x: number; y: number };

class Fingers {
  private constructor(private readonly cdp: CDPSession) {}

  static async on(page: Page): Promise<Fingers> {
    return new Fingers(await page.context().newCDPSession(page));
  }

  private send(type: 'touchStart' | 'touchMove' | 'touchEnd' | 'touchCancel', points: TouchPoint[]) {
    return this.cdp.send('Input.dispatchTouchEvent', {
      type,
      touchPoints: points.map((p, id) => ({ x: p.x, y: p.y, id })),
    });
  }

  down(...points: TouchPoint[]) {
    return this.send('touchStart', points);
  }

  async move(from: TouchPoint[], to: TouchPoint[], steps = 6) {
    for (let i = 1; i <= steps; i += 1) {
      await this.send(
        'touchMove',
        from.map((f, k) => ({ x: f.x + ((to[k]!.x - f.x) * i) / steps, y: f.y + ((to[k]!.y - f.y) * i) / steps })),
      );
    }
  }

  up() {
    return this.send('touchEnd', []);
  }

  cancel() {
    return this.send('touchCancel', []);
  }
}

const touchPage = (width = 1000, query = '') =>
  openCanvas(env, { hasTouch: true, viewport: { width, height: 640 }, query });
const centre = async (page: Page, id: string) => {
  const c = await nodeCentre(page, id);
  return [c.x, c.y] as const;
};
const lifted = (page: Page) =>
  page.locator('g.mm-lifted').evaluateAll((gs) => gs.map((g) => g.getAttribute('data-node')));

describe('long press', () => {
  it('lifts the node after 450 ms; dragging it onto another node reparents it', async () => {
    const page = await touchPage();
    const fingers = await Fingers.on(page);
    const r = await nodeRect(page, 'travel');
    const start = { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    const pressedAt = await page.evaluate(() => performance.now());
    await fingers.down(start);
    await page.waitForFunction(() => document.querySelector('g.mm-lifted[data-node="travel"]') !== null);
    // Lifted by the press's own timer, not at once.
    expect(await page.evaluate(() => performance.now())).toBeGreaterThanOrEqual(pressedAt + LONG_PRESS_MS);
    expect(await lifted(page)).toEqual(['travel']);
    expect((await snapshot(page)).selectedId).toBe('travel');
    const target = await nodeCentre(page, 'planning');
    const end = { x: start.x + (target.x - r.x), y: start.y + (target.y - r.y) };
    await fingers.move([start], [end]);
    expect(await page.locator('g[data-node="planning"]').getAttribute('class')).toContain('mm-drop-target');
    await fingers.up();
    expect(await placeOf(page, 'travel')).toMatchObject({ parent: 'planning' });
    expect(await lifted(page)).toEqual([]);
  });

  // Chromium holds back moves inside its own touch slop (15 px), so the page
  // cannot see a wander between 10 and 15 px; the exact boundary is covered
  // by the long-press unit table.
  it.each([
    { name: 'moved by 9 px it still lifts the node', by: 9, lifts: true },
    { name: 'moved by 20 px it pans instead', by: 20, lifts: false },
  ])('$name', async ({ by, lifts }) => {
    // The page's clock stands still while the finger moves, so a slow machine
    // cannot let the press's timer run out before the move arrives.
    const page = await openCanvas(env, {
      hasTouch: true,
      viewport: { width: 1000, height: 640 },
      controlledClock: true,
    });
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    const fingers = await Fingers.on(page);
    const start = await nodeCentre(page, 'ideas');
    const before = await snapshot(page);
    await fingers.down(start);
    await fingers.move([start], [{ x: start.x + by, y: start.y }], 3);
    await page.clock.runFor(LONG_PRESS_MS + 100);
    expect(await lifted(page)).toEqual(lifts ? ['ideas'] : []);
    await fingers.up();
    const after = await snapshot(page);
    expect(after.view.pan.x - before.view.pan.x).toBe(lifts ? 0 : by);
    expect(after.canUndo).toBe(false);
    expect(after.propertySheet).toBeNull(); // desktop layout: no property sheet
  });

  it('a second finger drops a lifted drag without committing anything', async () => {
    const page = await touchPage();
    const fingers = await Fingers.on(page);
    const start = await nodeCentre(page, 'bizplan');
    await fingers.down(start);
    await page.waitForFunction(() => document.querySelector('g.mm-lifted[data-node="bizplan"]') !== null);
    await fingers.move([start], [{ x: start.x, y: start.y + 120 }]);
    expect(await page.locator('g[data-node="bizplan"]').getAttribute('transform')).toMatch(/translate/);
    const svg = (await page.locator('svg.mm-canvas').boundingBox())!;
    await fingers.down({ x: start.x, y: start.y + 120 }, { x: svg.x + 100, y: svg.y + 100 });
    expect(await page.locator('g[data-node="bizplan"]').getAttribute('transform')).toBeNull();
    expect(await lifted(page)).toEqual([]);
    await fingers.up();
    expect((await snapshot(page)).canUndo).toBe(false);
  });
});

describe('pinch', () => {
  it('zooms by the finger distance about their midpoint and follows the midpoint', async () => {
    const page = await touchPage();
    const fingers = await Fingers.on(page);
    const svg = (await page.locator('svg.mm-canvas').boundingBox())!;
    const before = await snapshot(page);
    const a = { x: 400, y: 300 };
    const b = { x: 600, y: 300 };
    await fingers.down(a, b);
    await fingers.move(
      [a, b],
      [
        { x: 350, y: 320 },
        { x: 650, y: 320 },
      ],
    );
    await fingers.up();
    const after = await snapshot(page);
    expect(after.view.zoom).toBeCloseTo(1.5, 6);
    // the canvas point under the first midpoint now sits under the moved midpoint
    const mid = { x: 500 - svg.x, y: 300 - svg.y };
    const canvasPoint = {
      x: (mid.x - before.view.pan.x) / before.view.zoom,
      y: (mid.y - before.view.pan.y) / before.view.zoom,
    };
    expect(after.view.pan.x + canvasPoint.x * after.view.zoom).toBeCloseTo(mid.x, 4);
    expect(after.view.pan.y + canvasPoint.y * after.view.zoom).toBeCloseTo(mid.y + 20, 4);
  });

  it('may reach 4, which stays until the next zoom step brings it back to 3', async () => {
    const page = await touchPage();
    const fingers = await Fingers.on(page);
    await fingers.down({ x: 480, y: 300 }, { x: 520, y: 300 });
    await fingers.move(
      [
        { x: 480, y: 300 },
        { x: 520, y: 300 },
      ],
      [
        { x: 100, y: 300 },
        { x: 900, y: 300 },
      ],
    );
    await fingers.up();
    expect((await snapshot(page)).view.zoom).toBe(4);
    await page.locator('.mm-toolbar button[data-label="Zoom in"]').click();
    expect((await snapshot(page)).view.zoom).toBe(3);
  });
});

describe('phone layout', () => {
  it.each([
    { width: 768, phone: true, toolbar: 'none' },
    { width: 769, phone: false, toolbar: 'flex' },
  ])('at $width px the phone layout is $phone', async ({ width, phone, toolbar }) => {
    const page = await touchPage(width);
    expect(await page.locator('.mm-canvas-stage').getAttribute('data-phone')).toBe(String(phone));
    // The editor draws the desktop bars or the phone's, never both.
    expect(
      await Promise.all(
        ['.mm-toolbar', '.mm-statusbar', '.mm-mobile-topbar', '.mm-mobile-bottombar'].map((s) =>
          page.locator(s).count(),
        ),
      ),
    ).toEqual(phone ? [0, 0, 1, 1] : [1, 1, 0, 0]);
    // The stylesheet agrees, for a bar drawn before the layout switch reaches the editor.
    const look = await page.evaluate(() => {
      const bar = document.createElement('div');
      bar.className = 'mm-toolbar';
      const panel = document.createElement('div');
      panel.className = 'mm-shortcuts-panel';
      document.body.append(bar, panel);
      const p = getComputedStyle(panel);
      return { toolbar: getComputedStyle(bar).display, right: p.right, width: p.width };
    });
    expect(look.toolbar).toBe(toolbar);
    expect(look).toMatchObject(phone ? { right: '8px', width: `${width - 16}px` } : { right: '16px', width: '340px' });
  });

  it('follows the viewport live', async () => {
    const page = await touchPage(1000);
    await page.setViewportSize({ width: 700, height: 640 });
    await page.waitForSelector('.mm-canvas-stage[data-phone="true"]');
    await page.setViewportSize({ width: 900, height: 640 });
    await page.waitForSelector('.mm-canvas-stage[data-phone="false"]');
  });

  it('a double tap within 320 ms starts editing; a long press without moving opens the property sheet', async () => {
    const page = await touchPage(400);
    // A tap reaches the page as a click; the protocol's touches make none, so clicks stand in.
    await page.mouse.click(...(await centre(page, 'travel')));
    await afterPageTimer(page, DOUBLE_TAP_MS + 80);
    expect((await snapshot(page)).editing).toBeNull();
    const c = await centre(page, 'travel');
    // Both taps in one task: on a starved machine two clicks sent one after
    // the other can reach the page further apart than the double-tap window.
    await page.evaluate(([x, y]) => {
      const at = { bubbles: true, cancelable: true, clientX: x, clientY: y };
      const target = document.elementFromPoint(x, y) as Element;
      target.dispatchEvent(new MouseEvent('click', at));
      target.dispatchEvent(new MouseEvent('click', at));
    }, c);
    await page.waitForFunction(() => window.cbnCanvas.editing() !== null);
    let s = await snapshot(page);
    expect(s.editing).toEqual({ nodeId: 'travel', text: 'Travel' });
    expect(await page.locator('textarea.mm-edit-textarea').count()).toBe(0); // the phone edits in its sheet
    await page.getByRole('dialog', { name: 'Edit node text' }).locator('.mm-mobile-edit-sheet__cancel').click();
    await page.waitForFunction(() => window.cbnCanvas.editing() === null);

    const fingers = await Fingers.on(page);
    const t = await nodeCentre(page, 'research');
    await fingers.down(t);
    await afterPageTimer(page, LONG_PRESS_MS + 100);
    await fingers.up();
    s = await snapshot(page);
    expect([s.selectedId, s.propertySheet, s.canUndo]).toEqual(['research', 'Research', false]);
  });
});
