// Board benchmark: on a board of 1,000 cards in a grid, each joined to its
// neighbour by a string (999 strings), in Chromium: frame times while
// dragging one card (one synthetic mouse move per animation frame), at a
// readable zoom and with the whole board in view; the work of one frame,
// drawing and rasterising (a pixel read makes the canvas rasterise at once),
// for a drag, a pan and a change that paints the cached picture afresh; and
// what an idle board costs over 10 s: frames drawn and main-thread task time.
// The page is a production build of the board fixture
// (e2e/fixtures/board.html). Prints figures beside the goals; asserts nothing
// about speed.
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';
import { it } from 'vitest';
import { launchBrowser } from '../e2e/harness/browser';
import { serveStatic } from '../e2e/harness/staticServer';

const ITEMS = 1000;
const FRAMES = 180;
const WORK_FRAMES = 60;
const IDLE_MS = 10_000;
const GOAL = '16 ms';

// Runs inside the page: press a card in view, then one move per frame.
const DRAG = `async ({ frames }) => {
  const { engine, scene } = window.cbnBoard;
  const canvas = engine.canvas;
  const r = canvas.getBoundingClientRect();
  const item = scene.nodes.find((n) => {
    const p = engine.worldToScreen(n.x + n.width / 2, n.y + n.height / 2);
    return p.x > 200 && p.y > 200 && p.x < r.width - 200 && p.y < r.height - 200;
  });
  const c = engine.worldToScreen(item.x + item.width / 2, item.y + item.height / 2);
  const at = (x, y, type, buttons) =>
    canvas.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x + r.left, clientY: y + r.top, button: 0, buttons }));
  at(c.x, c.y, 'mousedown', 1);
  const deltas = [];
  let last = await new Promise((res) => requestAnimationFrame(res));
  for (let i = 0; i < frames; i += 1) {
    at(c.x + (i % 60) * 3, c.y + (i % 40) * 2, 'mousemove', 1);
    const now = await new Promise((res) => requestAnimationFrame(res));
    deltas.push(now - last);
    last = now;
  }
  at(c.x, c.y, 'mouseup', 0);
  await new Promise((res) => requestAnimationFrame(res));
  return { deltas };
}`;

// Runs inside the page: wheel ticks zooming out about the middle (one every
// fourth frame), then frames until the zoom rests, recording the time between frames.
const WHEEL = `async ({ ticks }) => {
  const { engine } = window.cbnBoard;
  const canvas = engine.canvas;
  const r = canvas.getBoundingClientRect();
  const deltas = [];
  // From a view at rest: the frames that paint the starting view are not the wheel's.
  let last = await new Promise((res) => requestAnimationFrame(res));
  while (engine.framePending || engine.layerPainting) last = await new Promise((res) => requestAnimationFrame(res));
  last = await new Promise((res) => requestAnimationFrame(res));
  for (let i = 0; ; i += 1) {
    if (i < ticks * 4 && i % 4 === 0)
      canvas.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, deltaY: 100, deltaMode: 0 }));
    const now = await new Promise((res) => requestAnimationFrame(res));
    deltas.push(now - last);
    last = now;
    if (i >= ticks * 4 && !engine.framePending) break;
  }
  return { deltas };
}`;

// Runs inside the page: the work of one frame, drawn and rasterised, after
// each step: "drag" moves a pressed card, "pan" moves the camera, "change"
// selects and unselects a card (the cached pictures are painted again where
// it lies), "zoom" steps the zoom by 1 % (the pictures are painted whole),
// "direct" pans with the scene drawn straight onto the screen, without the
// cached pictures, as every frame was drawn before them.
const WORK = `({ kind, frames }) => {
  const { engine, scene } = window.cbnBoard;
  const canvas = engine.canvas;
  const r = canvas.getBoundingClientRect();
  const item = scene.nodes.find((n) => {
    const p = engine.worldToScreen(n.x + n.width / 2, n.y + n.height / 2);
    return p.x > 200 && p.y > 200 && p.x < r.width - 200 && p.y < r.height - 200;
  });
  const c = engine.worldToScreen(item.x + item.width / 2, item.y + item.height / 2);
  const at = (x, y, type, buttons) =>
    canvas.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x + r.left, clientY: y + r.top, button: 0, buttons }));
  const frame = () => {
    const t = performance.now();
    engine.draw();
    engine.ctx.getImageData(0, 0, 1, 1);
    return performance.now() - t;
  };
  const layers = engine.layers;
  if (kind === 'direct') {
    engine.layers = null;
    engine.onDraw = (ctx, cam) => scene.draw(ctx, cam.zoom, engine.visibleWorld());
  }
  if (kind === 'drag') at(c.x, c.y, 'mousedown', 1);
  frame();
  const times = [];
  for (let i = 0; i < frames; i += 1) {
    if (kind === 'drag') at(c.x + (i % 60) * 3, c.y + (i % 40) * 2, 'mousemove', 1);
    else if (kind === 'pan' || kind === 'direct') engine.camera.x += i % 20 < 10 ? 3 : -3;
    else if (kind === 'zoom') engine.setView(engine.camera.x, engine.camera.y, engine.camera.zoom * (i % 2 ? 1 / 1.01 : 1.01));
    else item.selected = !item.selected;
    times.push(frame());
    // After a new zoom the pictures are painted over the next frames: each is a frame's work.
    if (kind === 'zoom') while (engine.layerPainting) times.push(frame());
  }
  if (kind === 'drag') at(c.x, c.y, 'mouseup', 0);
  item.selected = false;
  engine.layers = layers;
  frame();
  return times;
}`;

function quantiles(values: number[]): { median: number; p95: number; max: number } {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] as number;
  return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] as number };
}

const ms = (v: number) => `${v.toFixed(1).padStart(5)} ms`;

it(`board frame times and idle cost with ${ITEMS} items`, async () => {
  const root = resolve(__dirname, '..');
  const outDir = mkdtempSync(join(tmpdir(), 'cbn-board-bench-'));
  await build({
    root,
    configFile: false,
    logLevel: 'error',
    mode: 'production',
    define: { __CBN_DEFAULT_API_ORIGIN__: JSON.stringify('http://127.0.0.1:8787') },
    build: { outDir, emptyOutDir: true, rolldownOptions: { input: join(root, 'e2e/fixtures/board.html') } },
  });
  copyFileSync(join(outDir, 'e2e/fixtures/board.html'), join(outDir, 'index.html'));
  const server = await serveStatic(outDir);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
    await page.goto(`${server.origin}/?items=${ITEMS}`);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 60_000 });
    // Close enough that cards are readable: a drag then redraws a screenful, not a speck.
    await page.evaluate(() => window.cbnBoard.engine.setView(0, 0, 0.6));
    await page.evaluate(`(${DRAG})({ frames: 30 })`);
    const drag = (await page.evaluate(`(${DRAG})({ frames: ${FRAMES} })`)) as { deltas: number[] };
    // and with the whole board in view
    await page.evaluate(() => window.cbnBoard.engine.fitToContent(window.cbnBoard.scene.nodes, 80, true));
    const whole = (await page.evaluate(`(${DRAG})({ frames: ${FRAMES} })`)) as { deltas: number[] };
    // zooming out from a closer view to the whole board and a little past it
    await page.evaluate(() => window.cbnBoard.engine.setView(0, 0, 0.3));
    const wheel = (await page.evaluate(`(${WHEEL})({ ticks: 8 })`)) as { deltas: number[] };
    await page.evaluate(() => window.cbnBoard.engine.fitToContent(window.cbnBoard.scene.nodes, 80, true));

    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const taskTime = async () =>
      ((await cdp.send('Performance.getMetrics')) as { metrics: { name: string; value: number }[] }).metrics.find(
        (m) => m.name === 'TaskDuration',
      )!.value;
    const draws0 = await page.evaluate(() => window.cbnBoard.engine.drawCount);
    const task0 = await taskTime();
    await page.evaluate((wait) => new Promise((done) => setTimeout(done, wait)), IDLE_MS);
    const task1 = await taskTime();
    const draws1 = await page.evaluate(() => window.cbnBoard.engine.drawCount);

    const work = async (kind: string) =>
      quantiles(
        (await page.evaluate(`(${WORK})({ kind: ${JSON.stringify(kind)}, frames: ${WORK_FRAMES} })`)) as number[],
      );
    const wholeWork = {
      direct: await work('direct'),
      drag: await work('drag'),
      pan: await work('pan'),
      change: await work('change'),
      zoom: await work('zoom'),
    };
    // A texture background is painted a band a frame like the grid.
    await page.evaluate(() => void (window.cbnBoard.engine.background = { type: 'texture', id: 'cork' }));
    const textureZoom = await work('zoom');
    await page.evaluate(() => void (window.cbnBoard.engine.background = null));
    await page.evaluate(() => window.cbnBoard.engine.setView(0, 0, 0.6));
    const readableWork = {
      direct: await work('direct'),
      drag: await work('drag'),
      change: await work('change'),
      zoom: await work('zoom'),
    };

    const f = quantiles(drag.deltas);
    const wf = quantiles(whole.deltas);
    const zf = quantiles(wheel.deltas);
    const q = (v: { median: number; p95: number; max: number }) =>
      `median ${ms(v.median)}, p95 ${ms(v.p95)}, max ${ms(v.max)}`;
    console.log(
      [
        `board, ${ITEMS} cards and ${ITEMS - 1} strings, ${FRAMES} frames, one mouse move per frame:`,
        `  dragging one card at zoom 0.6          frame ${q(f)}   (goal under ${GOAL})`,
        `  dragging one card, whole board shown   frame ${q(wf)}   (goal under ${GOAL})`,
        `  zooming out, 8 wheel ticks from 0.3    frame ${q(zf)}, ${wheel.deltas.filter((d) => d > 25).length}/${wheel.deltas.length} over 25 ms   (goal under ${GOAL})`,
        `one frame's work, drawn and rasterised, ${WORK_FRAMES} frames:`,
        `  whole board shown, drawn directly      ${q(wholeWork.direct)}   (every frame before the cached pictures)`,
        `  whole board shown, dragging a card     ${q(wholeWork.drag)}   (goal under ${GOAL})`,
        `  whole board shown, panning             ${q(wholeWork.pan)}   (goal under ${GOAL})`,
        `  whole board shown, a card selected     ${q(wholeWork.change)}   (goal under ${GOAL}; painted again where it lies)`,
        `  whole board shown, a new zoom          ${q(wholeWork.zoom)}   (frames until the pictures are sharp again; goal under ${GOAL})`,
        `  the same on a cork texture             ${q(textureZoom)}   (goal under ${GOAL})`,
        `  zoom 0.6, drawn directly               ${q(readableWork.direct)}   (every frame before the cached pictures)`,
        `  zoom 0.6, dragging a card              ${q(readableWork.drag)}   (goal under ${GOAL})`,
        `  zoom 0.6, a card selected              ${q(readableWork.change)}   (goal under ${GOAL}; painted again where it lies)`,
        `  zoom 0.6, a new zoom                   ${q(readableWork.zoom)}   (frames until the pictures are sharp again; goal under ${GOAL})`,
        `  idle for ${IDLE_MS / 1000} s                          ${draws1 - draws0} frames drawn, ${((task1 - task0) * 1000).toFixed(0)} ms of main-thread tasks   (goal: near zero draws)`,
      ].join('\n'),
    );
  } finally {
    await browser.close();
    await server.close();
    rmSync(outDir, { recursive: true, force: true });
  }
});
