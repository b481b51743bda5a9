// The board's canvas in Chromium, on the fixture board: adding, dragging,
// strings, box selection, deleting, zooming about the pointer, drawing only
// on change, both themes, and the cached pictures showing what a direct
// drawing shows.
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { afterPageTimer } from './harness/browser';
import { startCanvasEnv, type CanvasEnv } from './fixtures/canvasPage';
import { BOARD_TOP, boardErrors, itemCentre, openBoard, pagePoint } from './fixtures/boardPage';
import { SHARPEN_BANDS } from '../src/boards/drawing/sceneCache';

let env: CanvasEnv;
beforeAll(async () => {
  env = await startCanvasEnv();
});
afterAll(async () => {
  await env?.close();
});

const ids = (page: Page) => page.evaluate(() => window.cbnBoard.scene.nodes.map((n) => n.id));
const selected = (page: Page) => page.evaluate(() => window.cbnBoard.scene.getSelected().map((n) => n.id));

/** Resolves once the camera has come to rest and no frame is waiting. */
function settled(page: Page): Promise<void> {
  return page.evaluate(
    () =>
      new Promise<void>((done) => {
        const check = () => {
          const e = window.cbnBoard.engine;
          if (!e.framePending && e.camera.zoom === e.targetZoom) done();
          else requestAnimationFrame(check);
        };
        check();
      }),
  );
}

describe('editing a board with the mouse and keys', () => {
  it('adds two cards, drags one, joins them, box-selects past the canvas edge and deletes them', async () => {
    const page = await openBoard(env);
    // a view with room right of the fixture items
    await page.evaluate(() => window.cbnBoard.engine.setView(80, 150, 0.7));
    const start = await ids(page);

    // two cards on empty space, right of the fixture items
    const spots = [await pagePoint(page, 800, 0), await pagePoint(page, 800, 300)];
    for (const spot of spots) {
      await page.keyboard.press('KeyC');
      await page.mouse.click(spot.x, spot.y);
    }
    const made = (await ids(page)).slice(start.length);
    expect(made).toHaveLength(2);
    expect(made.every((id) => /^card-\d+-[0-9a-z]{12}$/.test(id))).toBe(true);
    const first = await page.evaluate((id) => window.cbnBoard.scene.getNode(id)!.toJSON(), made[0]!);
    expect(first).toMatchObject({ x: 680, y: -80, title: 'Card 1' });
    expect(await page.evaluate(() => window.cbnBoard.controller.tool)).toBe('select');

    // drag the first card 60 px right and 30 down on screen
    const zoom = await page.evaluate(() => window.cbnBoard.engine.camera.zoom);
    const grab = await itemCentre(page, made[0]!);
    const changesBefore = await page.evaluate(() => window.cbnBoard.state.changes);
    await page.mouse.move(grab.x, grab.y);
    await page.mouse.down();
    await page.mouse.move(grab.x + 60, grab.y + 30, { steps: 6 });
    await page.mouse.up();
    const moved = await page.evaluate((id) => window.cbnBoard.scene.getNode(id)!.toJSON(), made[0]!);
    expect(moved.x).toBeCloseTo(680 + 60 / zoom, 6);
    expect(moved.y).toBeCloseTo(-80 + 30 / zoom, 6);
    expect(await page.evaluate(() => window.cbnBoard.state.changes)).toBe(changesBefore + 1);
    expect((await ids(page)).at(-1)).toBe(made[0]);

    // join the two new cards with a string
    await page.keyboard.press('KeyE');
    const [a, b] = [await itemCentre(page, made[0]!), await itemCentre(page, made[1]!)];
    await page.mouse.click(a.x, a.y);
    await page.mouse.click(b.x, b.y);
    const strings = await page.evaluate(() => window.cbnBoard.scene.connections.map((c) => [c.sourceId, c.targetId]));
    expect(strings).toEqual([
      ['root-card', 'witness'],
      [made[0], made[1]],
    ]);
    expect(await page.evaluate(() => window.cbnBoard.controller.tool)).toBe('connect');

    // box from below-right of both new cards, released above the canvas
    await page.keyboard.press('KeyV');
    const from = await pagePoint(page, 1100, 520);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    const to = await pagePoint(page, 700, 0);
    await page.mouse.move(to.x, to.y, { steps: 4 });
    await page.mouse.move(to.x - 5, BOARD_TOP - 20, { steps: 2 });
    await page.mouse.up();
    expect(await page.evaluate(() => window.cbnBoard.controller.state)).toBe('idle');
    expect((await selected(page)).sort()).toEqual([...made].sort());

    // moving back over the board with no button held does nothing more
    await page.mouse.move(from.x - 200, from.y - 100, { steps: 3 });
    expect((await selected(page)).sort()).toEqual([...made].sort());

    await page.keyboard.press('Delete');
    expect(await ids(page)).toEqual(start);
    expect(await page.evaluate(() => window.cbnBoard.scene.connections.map((c) => c.id))).toEqual(['c-seen']);
    expect(boardErrors(page)).toEqual([]);
  });

  it('a drag released outside the canvas ends there', async () => {
    const page = await openBoard(env);
    const grab = await itemCentre(page, 'witness');
    await page.mouse.move(grab.x, grab.y);
    await page.mouse.down();
    await page.mouse.move(grab.x, BOARD_TOP - 10, { steps: 5 });
    await page.mouse.up();
    const droppedAt = await page.evaluate(() => window.cbnBoard.scene.getNode('witness')!.y);
    expect(droppedAt).toBeLessThan(-40);
    expect(await page.evaluate(() => window.cbnBoard.controller.state)).toBe('idle');
    await page.mouse.move(grab.x + 100, grab.y + 100, { steps: 3 });
    expect(await page.evaluate(() => window.cbnBoard.scene.getNode('witness')!.y)).toBe(droppedAt);
  });

  it('zooms about the pointer, then draws nothing while idle', async () => {
    const page = await openBoard(env);
    await settled(page);
    const pointer = { x: 620, y: 300 };
    const under = await page.evaluate(
      ([x, y]) => window.cbnBoard.engine.screenToWorld(x!, y! - 40),
      [pointer.x, pointer.y],
    );
    const zoom0 = await page.evaluate(() => window.cbnBoard.engine.camera.zoom);
    await page.mouse.move(pointer.x, pointer.y);
    await page.mouse.wheel(0, -240);
    await settled(page);
    const after = await page.evaluate(() => ({ ...window.cbnBoard.engine.camera }));
    expect(after.zoom).toBeGreaterThan(zoom0);
    const back = await pagePoint(page, under.x, under.y);
    expect(back.x).toBeCloseTo(pointer.x, 3);
    expect(back.y).toBeCloseTo(pointer.y, 3);

    const draws = await page.evaluate(() => window.cbnBoard.engine.drawCount);
    await afterPageTimer(page, 500);
    expect(await page.evaluate(() => window.cbnBoard.engine.drawCount)).toBe(draws);
  });
});

describe('themes', () => {
  const shotDir = process.env.CBN_BOARD_SHOTS ?? join(tmpdir(), 'cbn-board-shots');

  it.each<[string, string, [number, number, number]]>([
    ['dark', '', [0x0f, 0x0f, 0x13]],
    ['light', 'theme=light', [0xf1, 0xf5, 0xf9]],
  ])('the fixture board in the %s theme', async (theme, query, background) => {
    const page = await openBoard(env, query);
    // select the witness card and its string, so the selected look shows too
    const w = await itemCentre(page, 'witness');
    await page.mouse.click(w.x, w.y);
    await page.evaluate(() => {
      window.cbnBoard.scene.connections[0]!.selected = true;
      window.cbnBoard.engine.invalidate();
    });
    await page.mouse.move(0, 0);
    await settled(page);
    const shot = await page.screenshot();
    mkdirSync(shotDir, { recursive: true });
    writeFileSync(join(shotDir, `board-${theme}.png`), shot);

    const pixel = (x: number, y: number) =>
      page.evaluate(
        ([px, py]) => {
          const c = window.cbnBoard.engine.canvas;
          const probe = document.createElement('canvas');
          probe.width = c.width;
          probe.height = c.height;
          const ctx = probe.getContext('2d')!;
          ctx.drawImage(c, 0, 0);
          return [...ctx.getImageData(px!, py!, 1, 1).data.slice(0, 3)];
        },
        [x, y],
      );
    // a corner of empty board, between grid lines
    expect(await pixel(3, 3)).toEqual(background);
    // inside the first card's body, below its header: the card's paper whatever the theme
    const body = await page.evaluate(() => {
      const p = window.cbnBoard.engine.worldToScreen(10, -40 + 150);
      return { x: Math.round(p.x), y: Math.round(p.y) };
    });
    expect(await pixel(body.x, body.y)).toEqual([0xf5, 0xf0, 0xe8]);
    expect(boardErrors(page)).toEqual([]);
  });
});

/**
 * How far the frame drawn through the cached pictures is from one drawn
 * directly: pixels more than two steps apart, the most apart, and the most
 * apart on the rows beside the edges of the bands a new zoom paints a frame
 * at a time (an item's anti-aliased edge crossing one comes out a little
 * differently when the item is clipped there).
 */
function cachedAgainstDirect(page: Page): Promise<{ off: number; most: number; seams: number }> {
  return page.evaluate((bands) => {
    const e = window.cbnBoard.engine;
    const read = () => {
      const c = e.canvas;
      const probe = document.createElement('canvas');
      probe.width = c.width;
      probe.height = c.height;
      const ctx = probe.getContext('2d')!;
      ctx.drawImage(c, 0, 0);
      return ctx.getImageData(0, 0, c.width, c.height).data;
    };
    e.draw();
    const cached = read();
    e.drawUncached();
    const direct = read();
    e.draw();
    const band = Math.ceil(e.canvas.height / bands);
    let off = 0;
    let most = 0;
    let seams = 0;
    for (let i = 0; i < cached.length; i += 4) {
      let d = 0;
      for (let k = 0; k < 4; k += 1) d = Math.max(d, Math.abs(cached[i + k]! - direct[i + k]!));
      if (d > 2) off += 1;
      const row = Math.floor(i / 4 / e.canvas.width);
      const fromEdge = Math.min(row % band, band - (row % band));
      if (row >= band && fromEdge <= 2) seams = Math.max(seams, d);
      else most = Math.max(most, d);
    }
    return { off, most, seams };
  }, SHARPEN_BANDS);
}

describe('the cached pictures', () => {
  it('show what a direct drawing shows, after pans past their edges, a drag, a selection and a new background', async () => {
    const page = await openBoard(env);
    const steps: [string, () => Promise<void>][] = [
      ['opened', async () => {}],
      ['zoomed out', () => page.evaluate(() => window.cbnBoard.engine.setView(370, 190, 0.5))],
      ['panned a little', () => page.evaluate(() => void (window.cbnBoard.engine.camera.x += 37))],
      ['panned past the right edge', () => page.evaluate(() => void (window.cbnBoard.engine.camera.x += 263))],
      ['panned back past the left edge', () => page.evaluate(() => void (window.cbnBoard.engine.camera.x -= 300))],
      ['panned past the bottom edge', () => page.evaluate(() => void (window.cbnBoard.engine.camera.y += 160))],
      [
        'a picture dragged',
        async () => {
          const grab = await itemCentre(page, 'photo');
          await page.mouse.move(grab.x, grab.y);
          await page.mouse.down();
          await page.mouse.move(grab.x + 70, grab.y - 30, { steps: 4 });
          await page.mouse.up();
        },
      ],
      [
        'a card and the string selected',
        async () => {
          const w = await itemCentre(page, 'witness');
          await page.mouse.click(w.x, w.y);
          await page.evaluate(() => void (window.cbnBoard.scene.connections[0]!.selected = true));
        },
      ],
      [
        'a cork background',
        () => page.evaluate(() => void (window.cbnBoard.engine.background = { type: 'texture', id: 'cork' })),
      ],
      ['back at full size', () => page.evaluate(() => window.cbnBoard.engine.setView(200, 150, 1))],
      ['the grid again', () => page.evaluate(() => void (window.cbnBoard.engine.background = null))],
      // eased: pictures of the view it comes to rest at are painted on the way and take over
      ['zoomed out about a point', () => page.evaluate(() => window.cbnBoard.engine.zoomAt(640, 300, 0.4))],
    ];
    const seen: Record<string, { off: number; most: number; seams: number }> = {};
    for (const [name, step] of steps) {
      await step();
      await page.evaluate(() => window.cbnBoard.engine.invalidate());
      await settled(page);
      seen[name] = await cachedAgainstDirect(page);
    }
    // A few anti-aliased pixels (grid crossings, a texture's sampling) may differ by a few steps of 255, a few more along the bands' edges; nothing more.
    const pixels = await page.evaluate(
      () => window.cbnBoard.engine.canvas.width * window.cbnBoard.engine.canvas.height,
    );
    for (const [name, d] of Object.entries(seen)) {
      expect(d.most, name).toBeLessThanOrEqual(12);
      expect(d.seams, name).toBeLessThanOrEqual(40);
      expect(d.off, name).toBeLessThan(pixels / 500);
    }
    expect(boardErrors(page)).toEqual([]);
  });
});
