// Board benchmark: on a board of 1,000 cards in a grid, each joined to its
// neighbour by a string (999 strings), in Chromium,
// frame times and the engine's own draw time while dragging one card (one
// synthetic mouse move per animation frame), and what an idle board costs
// over 10 s: frames drawn and main-thread task time. The page is a
// production build of the board fixture (e2e/fixtures/board.html). Prints
// figures beside the goals; asserts nothing about speed.
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';
import { it } from 'vitest';
import { launchBrowser } from '../e2e/harness/browser';
import { serveStatic } from '../e2e/harness/staticServer';

const ITEMS = 1000;
const FRAMES = 180;
const IDLE_MS = 10_000;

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
  const drawTimes = [];
  const draw = engine.draw.bind(engine);
  engine.draw = () => { const t = performance.now(); draw(); drawTimes.push(performance.now() - t); };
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
  engine.draw = draw;
  return { deltas, drawTimes };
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
    const drag = (await page.evaluate(`(${DRAG})({ frames: ${FRAMES} })`)) as { deltas: number[]; drawTimes: number[] };
    // and with the whole board in view
    await page.evaluate(() => window.cbnBoard.engine.fitToContent(window.cbnBoard.scene.nodes, 80, true));
    const whole = (await page.evaluate(`(${DRAG})({ frames: ${FRAMES} })`)) as {
      deltas: number[];
      drawTimes: number[];
    };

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

    const f = quantiles(drag.deltas);
    const d = quantiles(drag.drawTimes);
    const wf = quantiles(whole.deltas);
    const wd = quantiles(whole.drawTimes);
    console.log(
      [
        `board, ${ITEMS} cards and ${ITEMS - 1} strings, ${FRAMES} frames, one mouse move per frame:`,
        `  dragging one card at zoom 0.6        frame median ${ms(f.median)}, p95 ${ms(f.p95)}, max ${ms(f.max)}; draw median ${ms(d.median)}, p95 ${ms(d.p95)}   (goal under 16 ms per frame)`,
        `  dragging one card, whole board shown frame median ${ms(wf.median)}, p95 ${ms(wf.p95)}, max ${ms(wf.max)}; draw median ${ms(wd.median)}, p95 ${ms(wd.p95)}`,
        `  idle for ${IDLE_MS / 1000} s                        ${draws1 - draws0} frames drawn, ${((task1 - task0) * 1000).toFixed(0)} ms of main-thread tasks   (goal: near zero draws)`,
      ].join('\n'),
    );
  } finally {
    await browser.close();
    await server.close();
    rmSync(outDir, { recursive: true, force: true });
  }
});
