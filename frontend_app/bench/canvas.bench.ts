// Map canvas benchmark: frame times while panning and while dragging a node
// on a 2,000-node map in Chromium, from requestAnimationFrame deltas in the
// real editor on the canvas fixture page (e2e/fixtures/canvas.html), one
// pointer move per frame; then the editor page (e2e/fixtures/editor.html)
// opening a 10,000-node map from its sealed vault bytes: time to its first
// painted frame, and pan and drag frames there; then a 50,000-node map: its
// first frame, and edits, folds and drops, and folds of nodes high in it.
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
const HUGE = 50_000;
const HUGE_FIRST_FRAME_GOAL = '1 s';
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
  fire('pointerup', x - frames * 2, y - frames);
  await new Promise((r) => requestAnimationFrame(r));
  return { deltas };
}`;

// One reaction (a click, a drop): "work" runs from the event to the end of
// the page's style and layout after React's commit, which is what has to fit
// in a frame; "frame" is the time until the next animation frame, bounded
// below by the display's refresh (16.7 ms at 60 Hz), so it only shows
// whether a frame was missed; "after" is the longest of the three frames
// that follow, where the drawing finishes what could wait (the nodes and
// curves around the view that come and go).
interface Reaction {
  work: number[];
  frame: number[];
  after: number[];
}

const REACTION_TIMING = `
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const react = async (fire) => {
    await frame();
    const start = performance.now();
    fire();
    // React flushes a discrete event's update in a microtask.
    await Promise.resolve();
    await Promise.resolve();
    document.body.getBoundingClientRect();
    const work = performance.now() - start;
    await frame();
    let last = performance.now();
    const shown = last - start;
    let after = 0;
    for (let i = 0; i < 3; i += 1) {
      await frame();
      const next = performance.now();
      after = Math.max(after, next - last);
      last = next;
    }
    return [work, shown, after];
  };
  const inView = () => {
    const all = [...document.querySelectorAll('g[data-node] > rect.mm-node-box')].map((r) => [r, r.getBoundingClientRect()]);
    const within = (m) => all.filter(([, b]) => b.left > m && b.top > m && b.right < innerWidth - m && b.bottom < innerHeight - m);
    const found = within(100).length > 0 ? within(100) : within(0);
    if (found.length === 0) throw new Error('no node in view');
    return found;
  };
  const out = { work: [], frame: [], after: [] };
  const keep = ([w, f, a]) => { out.work.push(w); out.frame.push(f); out.after.push(a); };
`;

// Ten clicks on nodes in view: a selection redraws only the nodes whose look changes.
const SELECTS = `async () => {
  ${REACTION_TIMING}
  const boxes = inView();
  for (let k = 0; k < 10; k += 1) {
    const [rect] = boxes[(k * 7 + 3) % boxes.length];
    keep(await react(() => rect.dispatchEvent(new MouseEvent('click', { bubbles: true }))));
  }
  return out;
}`;

// Ten drags of a node in view, twenty pointer moves each, then the drop that
// commits the move (a reparent or a manual position), lays out and redraws.
const DROPS = `async () => {
  ${REACTION_TIMING}
  const svg = document.querySelector('svg.mm-canvas');
  for (let k = 0; k < 10; k += 1) {
    const boxes = inView();
    const [rect, b] = boxes[(k * 7 + 3) % boxes.length];
    const x = b.left + b.width / 2;
    const y = b.top + b.height / 2;
    const fire = (target, type, dx, dy) => target.dispatchEvent(new PointerEvent(type, {
      bubbles: true, clientX: x + dx, clientY: y + dy, pointerType: 'mouse', button: 0, buttons: 1, isPrimary: true,
    }));
    fire(rect, 'pointerdown', 0, 0);
    for (let i = 0; i < 20; i += 1) {
      fire(svg, 'pointermove', -i * 2, -i);
      await frame();
    }
    keep(await react(() => fire(svg, 'pointerup', -40, -20)));
  }
  return out;
}`;

// Ten edits (a node in view clicked, then the checkbox key: the box grows)
// and five folds of a node in view (not the root, whose buttons hide a side)
// with its collapse button, each unfolded again.
const EDITS = `async () => {
  ${REACTION_TIMING}
  const click = (el) => () => el.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  const edits = { work: [], frame: [], after: [] };
  for (let k = 0; k < 10; k += 1) {
    const boxes = inView();
    const [rect] = boxes[(k * 7 + 3) % boxes.length];
    rect.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    await frame();
    const [w, f, a] = await react(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'c', code: 'KeyC', bubbles: true })));
    edits.work.push(w);
    edits.frame.push(f);
    edits.after.push(a);
  }
  for (let k = 0; k < 5; k += 1) {
    const buttons = [...document.querySelectorAll('g[data-node]:not([data-node="root"]) > .mm-collapse-btn')].filter((el) => {
      const b = el.getBoundingClientRect();
      return b.width > 0 && b.left > 0 && b.top > 0 && b.right < innerWidth && b.bottom < innerHeight;
    });
    if (buttons.length === 0) throw new Error('no collapse button in view');
    const button = buttons[(k * 7 + 3) % buttons.length];
    const id = button.closest('g[data-node]').dataset.node;
    keep(await react(click(button)));
    const again = document.querySelector('g[data-node="' + id + '"] > .mm-collapse-btn');
    keep(await react(click(again)));
  }
  return { edits, folds: out };
}`;

// Five folds, each unfolded again, of a node high in the map (the first,
// second and third levels above the view's branch, in turn), each with the
// view put on the node first, as a user would click its collapse button:
// the whole view's nodes and curves go, and the branches below come up in
// their place. With \`far\`, the root stays selected instead: the canvas
// then pans each fold's view to it (it keeps the selected node in view), so
// the reaction draws a screen of another part of the map.
const HIGH_FOLDS = `async ({ far }) => {
  ${REACTION_TIMING}
  const session = window.cbnEditor.session;
  const pathTo = (id) => {
    const stack = [[session.tree, [session.tree]]];
    while (stack.length > 0) {
      const [n, p] = stack.pop();
      if (n.id === id) return p;
      for (const c of n.children ?? []) stack.push([c, [...p, c]]);
    }
    return null;
  };
  const path = pathTo('g700');
  const place = async (id) => {
    const box = session.layout().get(id);
    session.setView(640 - box.x - box.w / 2, 430 - box.y, 1);
    await frame();
    await frame();
    // Selected, as by the click that comes before a fold.
    if (!far) document.querySelector('g[data-node="' + id + '"] > rect.mm-node-box').dispatchEvent(new MouseEvent('click', { bubbles: true }));
    await frame();
    await new Promise((r) => setTimeout(r, 0));
    await frame();
  };
  const click = (id) => () =>
    document.querySelector('g[data-node="' + id + '"] > .mm-collapse-btn').dispatchEvent(new MouseEvent('click', { bubbles: true }));
  for (let k = 0; k < 6; k += 1) {
    const id = path[1 + (k % 3)].id;
    await place(id);
    const fold = await react(click(id));
    await place(id);
    const unfold = await react(click(id));
    // The first round warms up.
    if (k > 0) { keep(fold); keep(unfold); }
  }
  return out;
}`;

// Waits inside the page for the fixture's ready mark. Playwright's own
// selector waits run its injected script in the page, which would land
// inside the timed opening.
const READY = `new Promise((resolve) => {
  if (document.body.dataset.ready === 'true') return resolve(true);
  new MutationObserver((_, observer) => {
    if (document.body.dataset.ready !== 'true') return;
    observer.disconnect();
    resolve(true);
  }).observe(document.body, { attributes: true, attributeFilter: ['data-ready'] });
})`;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] as number;
}

const reaction = (label: string, r: Reaction) =>
  `  ${label.padEnd(34)} work median ${median(r.work).toFixed(1).padStart(5)} ms, max ${Math.max(...r.work)
    .toFixed(1)
    .padStart(5)} ms; ` +
  `next frame median ${median(r.frame).toFixed(1)} ms, ${r.frame.filter((f) => f > 25).length}/${r.frame.length} missed a frame; ` +
  `after it max ${Math.max(...r.after).toFixed(1)} ms, ${r.after.filter((f) => f > 25).length} missed   (goal under 16 ms)`;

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
    };
    const select = (await page.evaluate(`(${SELECTS})()`)) as Reaction;
    const drops = (await page.evaluate(`(${DROPS})()`)) as Reaction;
    console.log(
      [
        `map canvas, ${drawn} nodes drawn (page ready in ${loaded} ms), ${FRAMES} frames each, one pointer move per frame:`,
        line('panning the background', figures(pan.deltas)),
        line('dragging a node', figures(drag.deltas)),
        reaction('drop (commit, layout, redraw)', drops),
        reaction('selecting a node (click)', select),
      ].join('\n'),
    );

    // The real editor opening a large map.
    const big = await browser.newPage({ viewport: { width: 1280, height: 860 } });
    await big.goto(`${server.origin}/e2e/fixtures/editor.html?nodes=${BIG}&sealed=1`);
    await big.evaluate(READY);
    const timing = (await big.evaluate('window.cbnEditor.timing')) as { prepared: number; firstFrame: number };
    const bigDrawn = await big.locator('g[data-node]').count();
    await big.evaluate(`(${RUN_FRAMES})({ kind: 'pan', frames: 30 })`);
    const bigPan = (await big.evaluate(`(${RUN_FRAMES})({ kind: 'pan', frames: ${FRAMES} })`)) as { deltas: number[] };
    const bigDrag = (await big.evaluate(`(${RUN_FRAMES})({ kind: 'drag', frames: ${FRAMES} })`)) as {
      deltas: number[];
    };
    const bigDrops = (await big.evaluate(`(${DROPS})()`)) as Reaction;
    console.log(
      [
        `map editor opening a ${BIG}-node map (${bigDrawn} nodes drawn in or near the view):`,
        `  ${'first frame (open, lay out, paint)'.padEnd(34)} ${(timing.firstFrame - timing.prepared).toFixed(1)} ms from the vault's bytes (decrypt, parse, lay out, draw, painted)   (goal ${FIRST_FRAME_GOAL})`,
        line('panning the background', figures(bigPan.deltas)),
        line('dragging a node', figures(bigDrag.deltas)),
        reaction('drop (commit, layout, redraw)', bigDrops),
      ].join('\n'),
    );
    await big.close();

    // Edits, drops and folds on the largest maps.
    const huge = await browser.newPage({ viewport: { width: 1280, height: 860 } });
    await huge.goto(`${server.origin}/e2e/fixtures/editor.html?nodes=${HUGE}&sealed=1`);
    await huge.evaluate(READY);
    // Deep in the map, where a branch of the middle levels fills the view.
    await huge.evaluate(`(async () => {
      const session = window.cbnEditor.session;
      const box = session.layout().get('g700');
      session.setView(400 - box.x, 430 - box.y, 1);
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    })()`);
    const hugeTiming = (await huge.evaluate('window.cbnEditor.timing')) as { prepared: number; firstFrame: number };
    const hugeDrawn = await huge.locator('g[data-node]').count();
    await huge.evaluate(`(${EDITS})()`);
    const hugeEdits = (await huge.evaluate(`(${EDITS})()`)) as { edits: Reaction; folds: Reaction };
    const hugeDrops = (await huge.evaluate(`(${DROPS})()`)) as Reaction;
    const highFolds = (await huge.evaluate(`(${HIGH_FOLDS})({ far: false })`)) as Reaction;
    await huge.evaluate("window.cbnEditor.session.select('root')");
    const farFolds = (await huge.evaluate(`(${HIGH_FOLDS})({ far: true })`)) as Reaction;
    console.log(
      [
        `map editor on a ${HUGE}-node map (${hugeDrawn} nodes drawn in or near the view):`,
        `  ${'first frame (open, lay out, paint)'.padEnd(34)} ${(hugeTiming.firstFrame - hugeTiming.prepared).toFixed(1)} ms from the vault's bytes   (goal ${HUGE_FIRST_FRAME_GOAL})`,
        reaction('edit (checkbox click)', hugeEdits.edits),
        reaction('fold and unfold (collapse button)', hugeEdits.folds),
        reaction('drop (commit, layout, redraw)', hugeDrops),
        reaction('fold and unfold high in the map', highFolds),
        reaction('the same, the root selected', farFolds) + ' (each also pans the view to the root)',
      ].join('\n'),
    );
    await huge.close();
  } finally {
    await browser.close();
    await server.close();
    rmSync(outDir, { recursive: true, force: true });
  }
});
