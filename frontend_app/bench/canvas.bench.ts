// Map canvas benchmark: frame times while panning and while dragging a node
// on a 2,000-node map in Chromium, from requestAnimationFrame deltas in the
// real editor on the canvas fixture page (e2e/fixtures/canvas.html), one
// pointer move per frame; then the editor page (e2e/fixtures/editor.html)
// opening a 10,000-node map: time to its first frame, and pan and drag frames there.
// The pages are a production build (the dev server's React checks would
// dominate). Prints figures beside the goal; asserts nothing about speed.
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { build } from 'vite';
import { it } from 'vitest';
import { launchBrowser } from '../e2e/harness/browser';
import { serveStatic } from '../e2e/harness/staticServer';

const NODES = 2000;
const FRAMES = 180;
const GOAL = '16 ms per frame';
const BIG = 10_000;
const FIRST_FRAME_GOAL = '300 ms';

interface FrameFigures {
  median: number;
  p95: number;
  max: number;
  dropped: number;
  frames: number;
}

// Runs inside the page: one synthetic pointer move per animation frame,
// recording the time between frames.
const RUN_FRAMES = `async ({ kind, frames }) => {
  const svg = document.querySelector('svg.mm-canvas');
  const fire = (type, x, y) =>
    svg.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, pointerType: 'mouse', button: 0, buttons: 1, isPrimary: true }));
  let target = svg;
  let x = 40, y = 40;
  if (kind === 'drag') {
    const box = [...document.querySelectorAll('g[data-node] > rect.mm-node-box')]
      .map((r) => [r, r.getBoundingClientRect()])
      .find(([, b]) => b.left > 100 && b.top > 100 && b.right < innerWidth - 100 && b.bottom < innerHeight - 100);
    target = box[0];
    x = box[1].left + box[1].width / 2;
    y = box[1].top + box[1].height / 2;
  } else {
    const r = svg.getBoundingClientRect();
    // the empty corner of the canvas: a background press
    const hit = document.elementFromPoint(r.right - 5, r.bottom - 5);
    target = hit || svg;
    x = r.right - 5;
    y = r.bottom - 5;
  }
  target.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, clientX: x, clientY: y, pointerType: 'mouse', button: 0, buttons: 1, isPrimary: true }));
  const deltas = [];
  let last = await new Promise((r) => requestAnimationFrame(r));
  for (let i = 0; i < frames; i += 1) {
    fire('pointermove', x - i * 2, y - i);
    const now = await new Promise((r) => requestAnimationFrame(r));
    deltas.push(now - last);
    last = now;
  }
  const dropStart = performance.now();
  fire('pointerup', x - frames * 2, y - frames);
  await new Promise((r) => requestAnimationFrame(r));
  const drop = performance.now() - dropStart;
  return { deltas, drop, history: (window.cbnCanvas ?? window.cbnEditor).session.history.length };
}`;

function figures(deltas: number[]): FrameFigures {
  const sorted = [...deltas].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] as number;
  return {
    median: at(0.5),
    p95: at(0.95),
    max: sorted[sorted.length - 1] as number,
    // a frame that took more than one and a half vsync periods missed at least one
    dropped: deltas.filter((d) => d > 25).length,
    frames: deltas.length,
  };
}

const line = (label: string, f: FrameFigures) =>
  `  ${label.padEnd(34)} median ${f.median.toFixed(1).padStart(5)} ms, p95 ${f.p95.toFixed(1).padStart(5)} ms, ` +
  `max ${f.max.toFixed(1).padStart(5)} ms, ${f.dropped}/${f.frames} frames over 25 ms   (goal ${GOAL})`;

it(`canvas frame times on a ${NODES}-node map`, async () => {
  const root = resolve(__dirname, '..');
  const outDir = mkdtempSync(join(tmpdir(), 'cbn-canvas-bench-'));
  // The test runner sets NODE_ENV=test, which would keep React's development
  // build and its JSX checks; the figures are for what users run.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  await build({
    root,
    configFile: false,
    logLevel: 'error',
    mode: 'production',
    plugins: [react()],
    define: { __CBN_DEFAULT_API_ORIGIN__: JSON.stringify('http://127.0.0.1:8787') },
    build: {
      outDir,
      emptyOutDir: true,
      rolldownOptions: { input: [join(root, 'e2e/fixtures/canvas.html'), join(root, 'e2e/fixtures/editor.html')] },
    },
  }).finally(() => {
    process.env.NODE_ENV = nodeEnv;
  });
  copyFileSync(join(outDir, 'e2e/fixtures/canvas.html'), join(outDir, 'index.html'));
  const server = await serveStatic(outDir);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
    const loadStart = Date.now();
    await page.goto(`${server.origin}/?nodes=${NODES}`);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 60_000 });
    await page.waitForSelector('g[data-node="root"]');
    const loaded = Date.now() - loadStart;
    const drawn = await page.locator('g[data-node]').count();
    // Warm up both roads once, then measure.
    await page.evaluate(`(${RUN_FRAMES})({ kind: 'pan', frames: 30 })`);
    await page.evaluate(`(${RUN_FRAMES})({ kind: 'drag', frames: 30 })`);
    const pan = (await page.evaluate(`(${RUN_FRAMES})({ kind: 'pan', frames: ${FRAMES} })`)) as { deltas: number[] };
    const drag = (await page.evaluate(`(${RUN_FRAMES})({ kind: 'drag', frames: ${FRAMES} })`)) as {
      deltas: number[];
      drop: number;
    };
    // Selecting another node redraws the node layer once (no tree change).
    const select = (await page.evaluate(`(async () => {
      const times = [];
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      const rects = [...document.querySelectorAll('g[data-node] > rect.mm-node-box')].slice(10, 20);
      for (const r of rects) {
        await frame();
        const start = performance.now();
        r.dispatchEvent(new MouseEvent('click', { bubbles: true }));
        await frame();
        times.push(performance.now() - start);
      }
      times.sort((a, b) => a - b);
      return times[Math.floor(times.length / 2)];
    })()`)) as number;
    console.log(
      [
        `map canvas, ${drawn} nodes drawn (page ready in ${loaded} ms), ${FRAMES} frames each, one pointer move per frame:`,
        line('panning the background', figures(pan.deltas)),
        line('dragging a node', figures(drag.deltas)),
        `  ${'drop (commit, layout, redraw)'.padEnd(34)} ${drag.drop.toFixed(1)} ms until the next frame`,
        `  ${'selecting a node (click)'.padEnd(34)} ${select.toFixed(1)} ms until the next frame (median of 10)`,
      ].join('\n'),
    );

    // The real editor opening a large map.
    const big = await browser.newPage({ viewport: { width: 1280, height: 860 } });
    await big.goto(`${server.origin}/e2e/fixtures/editor.html?nodes=${BIG}`);
    await big.waitForSelector('body[data-ready="true"]', { timeout: 120_000 });
    const timing = (await big.evaluate('window.cbnEditor.timing')) as { prepared: number; firstFrame: number };
    const bigDrawn = await big.locator('g[data-node]').count();
    await big.evaluate(`(${RUN_FRAMES})({ kind: 'pan', frames: 30 })`);
    const bigPan = (await big.evaluate(`(${RUN_FRAMES})({ kind: 'pan', frames: ${FRAMES} })`)) as { deltas: number[] };
    const bigDrag = (await big.evaluate(`(${RUN_FRAMES})({ kind: 'drag', frames: ${FRAMES} })`)) as {
      deltas: number[];
      drop: number;
    };
    console.log(
      [
        `map editor opening a ${BIG}-node map (${bigDrawn} nodes drawn in or near the view):`,
        `  ${'first frame (open, lay out, draw)'.padEnd(34)} ${(timing.firstFrame - timing.prepared).toFixed(1)} ms after the map was handed over   (goal ${FIRST_FRAME_GOAL})`,
        line('panning the background', figures(bigPan.deltas)),
        line('dragging a node', figures(bigDrag.deltas)),
        `  ${'drop (commit, layout, redraw)'.padEnd(34)} ${bigDrag.drop.toFixed(1)} ms until the next frame`,
      ].join('\n'),
    );
    await big.close();
  } finally {
    await browser.close();
    await server.close();
    rmSync(outDir, { recursive: true, force: true });
  }
});
