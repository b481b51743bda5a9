// Map picture benchmark: the PNG and PDF export of a 10,000-node map in
// Chromium, from the Export menu to the file handed to the save command, in
// the real editor on its fixture page (e2e/fixtures/editor.html, a production
// build). While the export runs, the page's longest stall is measured from
// animation-frame gaps: the page stays responsive when no gap is long. Prints
// figures beside the goal; asserts nothing about speed.
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { build } from 'vite';
import { it } from 'vitest';
import { launchBrowser } from '../e2e/harness/browser';
import { serveStatic } from '../e2e/harness/staticServer';

const NODES = 10_000;
const ROUNDS = 3;
const GOAL_MS = 3000;
const STALL_GOAL_MS = 100;

declare global {
  interface Window {
    __pictureSaves?: { bytes: number; fileName: string; at: number }[];
  }
}

// Runs in the page: choose the entry, answer a readability question with
// "Save anyway", and time until the save command gets the bytes, recording the
// gaps between animation frames meanwhile.
const EXPORT = `async (label) => {
  const gaps = [];
  let running = true;
  let last = performance.now();
  const tick = (now) => { gaps.push(now - last); last = now; if (running) requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  const before = window.__pictureSaves.length;
  const start = performance.now();
  document.querySelector('button[data-label="Export"]').click();
  await new Promise((r) => requestAnimationFrame(r));
  const item = [...document.querySelectorAll('[role="menuitem"]')].find((m) => m.textContent.trim() === label);
  item.click();
  let asked = false;
  while (window.__pictureSaves.length === before) {
    const anyway = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Save anyway');
    if (anyway) { asked = true; anyway.click(); }
    await new Promise((r) => setTimeout(r, 5));
  }
  running = false;
  const saved = window.__pictureSaves[window.__pictureSaves.length - 1];
  return { ms: saved.at - start, stall: Math.max(...gaps), bytes: saved.bytes, asked };
}`;

interface Run {
  ms: number;
  stall: number;
  bytes: number;
  asked: boolean;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;

it(`whole-map PNG and PDF of a ${NODES}-node map`, async () => {
  const root = resolve(__dirname, '..');
  const outDir = mkdtempSync(join(tmpdir(), 'cbn-picture-bench-'));
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  await build({
    root,
    configFile: false,
    logLevel: 'error',
    mode: 'production',
    plugins: [react()],
    define: { __CBN_DEFAULT_API_ORIGIN__: JSON.stringify('http://127.0.0.1:8787') },
    build: { outDir, emptyOutDir: true, rolldownOptions: { input: [join(root, 'e2e/fixtures/editor.html')] } },
  }).finally(() => {
    process.env.NODE_ENV = nodeEnv;
  });
  copyFileSync(join(outDir, 'e2e/fixtures/editor.html'), join(outDir, 'index.html'));
  const server = await serveStatic(outDir);
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
    await context.addInitScript(() => {
      window.__pictureSaves = [];
      window.__CBN_DESKTOP__ = {
        invoke: async (command: string, payload?: unknown) => {
          if (command !== 'save_export_file') throw new Error(`no command ${command} here`);
          window.__pictureSaves!.push({
            bytes: (payload as Uint8Array).byteLength,
            fileName: '',
            at: performance.now(),
          });
          return '/home/u/picture';
        },
      } as unknown as typeof window.__CBN_DESKTOP__;
    });
    const page = await context.newPage();
    page.on('pageerror', (error) => console.error('page error:', error.message));
    await page.goto(`${server.origin}/e2e/fixtures/editor.html?nodes=${NODES}&export=1`);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 120_000 });
    const lines = [`whole-map picture of a ${NODES}-node map, ${ROUNDS} runs each, median:`];
    for (const label of ['PNG image', 'PDF document']) {
      const runs: Run[] = [];
      for (let i = 0; i < ROUNDS; i += 1)
        runs.push((await page.evaluate(`(${EXPORT})(${JSON.stringify(label)})`)) as Run);
      const ms = median(runs.map((r) => r.ms));
      const stall = median(runs.map((r) => r.stall));
      lines.push(
        `  ${label.padEnd(14)} ${ms.toFixed(0).padStart(6)} ms to the saved file (goal under ${GOAL_MS} ms), ` +
          `longest stall ${stall.toFixed(0).padStart(5)} ms (goal under ${STALL_GOAL_MS} ms), ` +
          `${(median(runs.map((r) => r.bytes)) / 1048576).toFixed(1)} MiB${runs[0]?.asked ? ', readability asked' : ''}`,
      );
    }
    console.log(lines.join('\n'));
  } finally {
    await browser.close();
    await server.close();
    rmSync(outDir, { recursive: true, force: true });
  }
});
