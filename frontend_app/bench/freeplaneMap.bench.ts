// Freeplane's own 1,516-node tutorial map (from Debian's freeplane package,
// read where the package installs it): imported in the lobby and opened in
// our editor in Chromium, beside Freeplane itself opening the same map under
// Xvfb. Both sides are timed from their process start to the map drawn (ours
// takes in the unlock and the import), in interleaved runs; ours also from
// the file chosen. Prints figures only.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import type { Page } from 'playwright-core';
import { SERVER_URL_KEY } from '../src/api';
import { AUTH_STORE_KEY } from '../src/shell';
import { builtApp, registerEditorAccount, type EditorAccount } from '../e2e/fixtures/editorAccount';
import { launchBrowser } from '../e2e/harness/browser';
import { startService, type RunningService } from '../e2e/harness/service';

const MAP = '/usr/share/freeplane/doc/freeplaneTutorial.mm';
const MAP_NAME = 'freeplaneTutorial';
const RUNS = Number(process.env.CBN_BENCH_RUNS ?? 3);
/** A start that has not shown the map by then has failed. */
const FREEPLANE_BOUND_MS = 120_000;
const needs = [MAP, '/usr/bin/freeplane', '/usr/bin/Xvfb', '/usr/bin/xdotool'];
const missing = needs.filter((p) => !existsSync(p));

let service: RunningService;
let account: EditorAccount;

beforeAll(async () => {
  if (missing.length > 0) return;
  service = await startService({ web: builtApp() });
  account = await registerEditorAccount(service.origin);
}, 600_000);

afterAll(async () => {
  await service?.stop();
});

interface TreeMemory {
  /** Sum of each process's peak resident set (VmHWM), kB. */
  peakKb: number;
  /** Proportional set size now, kB. */
  pssKb: number;
  processes: number;
}

function parentOf(pid: number): number {
  try {
    return Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]!.split(' ')[1]);
  } catch {
    return -1;
  }
}

function commandOf(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ');
  } catch {
    return '';
  }
}

/** The process and all its descendants. */
function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const pid = Number(entry);
    const parent = parentOf(pid);
    children.set(parent, [...(children.get(parent) ?? []), pid]);
  }
  const out: number[] = [];
  const todo = [root];
  while (todo.length > 0) {
    const pid = todo.pop()!;
    out.push(pid);
    todo.push(...(children.get(pid) ?? []));
  }
  return out;
}

function treeMemory(pids: number[]): TreeMemory {
  let peakKb = 0;
  let pssKb = 0;
  for (const pid of pids) {
    try {
      peakKb += Number(/^VmHWM:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
      pssKb += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return { peakKb, pssKb, processes: pids.length };
}

/** The Chromium this test process started (the only one running while a run lasts). */
function chromiumTree(): number[] {
  const ours = processTree(process.pid).filter((pid) => pid !== process.pid);
  const top = ours.filter((pid) => /chrom/i.test(commandOf(pid)) && !/chrom/i.test(commandOf(parentOf(pid))));
  return top.flatMap((pid) => processTree(pid));
}

function exited(child: ChildProcess): Promise<number | null> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((resolve) => child.once('exit', (code) => resolve(code)));
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? Number.NaN;
const mb = (kb: number) => `${(kb / 1024).toFixed(0)} MB`;

interface Run {
  /** From process start to the map drawn. */
  ms: number;
  /** Ours only: from the file chosen to the map drawn. */
  chosenMs?: number;
  memory: TreeMemory;
  heapMb?: number;
}

async function lobbyPage(page: Page): Promise<void> {
  await page.goto(`${service.origin}/vaults`);
  await page.getByPlaceholder('Enter your passphrase').fill(account.password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.locator('input[data-import-format="mm"]').waitFor({ state: 'attached' });
  await page.locator('input[placeholder="Enter your passphrase"]').waitFor({ state: 'detached' });
}

async function ourEditor(): Promise<Run> {
  const startedAt = Date.now();
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ serviceWorkers: 'block', viewport: { width: 1280, height: 860 } });
    const auth = JSON.stringify({
      state: { accessToken: account.accessToken, refreshToken: account.refreshToken, username: account.username },
      version: 0,
    });
    await context.addInitScript(
      ([serverKey, origin, authKey, value]) => {
        localStorage.setItem(serverKey, origin);
        localStorage.setItem(authKey, value);
      },
      [SERVER_URL_KEY, service.origin, AUTH_STORE_KEY, auth] as const,
    );
    const page = await context.newPage();
    await lobbyPage(page);
    // The clock starts at the input's change (the file chosen) and stops at
    // the first frame after the editor's node layer holds nodes.
    await page.evaluate(() => {
      const w = window as unknown as { __bench: { chosen?: number; drawn?: number; origin: number } };
      w.__bench = { origin: performance.timeOrigin };
      document.addEventListener('change', () => (w.__bench.chosen ??= performance.now()), true);
      const observer = new MutationObserver(() => {
        if (!document.querySelector('g.mm-nodes > g')) return;
        observer.disconnect();
        requestAnimationFrame(() => (w.__bench.drawn = performance.now()));
      });
      observer.observe(document.body, { childList: true, subtree: true });
    });
    await page.locator('input[data-import-format="mm"]').setInputFiles(MAP);
    await page.waitForFunction(
      () => (window as unknown as { __bench: { drawn?: number } }).__bench.drawn !== undefined,
    );
    const times = await page.evaluate(
      () => (window as unknown as { __bench: { chosen: number; drawn: number; origin: number } }).__bench,
    );
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const metrics = (await cdp.send('Performance.getMetrics')) as { metrics: { name: string; value: number }[] };
    const heap = metrics.metrics.find((m) => m.name === 'JSHeapUsedSize')?.value ?? 0;
    return {
      ms: times.origin + times.drawn - startedAt,
      chosenMs: times.drawn - times.chosen,
      memory: treeMemory(chromiumTree()),
      heapMb: heap / 1048576,
    };
  } finally {
    await browser.close();
  }
}

/** An X server on a display it picks itself, ready once it has said which. */
async function startXvfb(): Promise<{ display: string; stop: () => Promise<void> }> {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x860x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise<string>((resolve, reject) => {
    let text = '';
    const pipe = xvfb.stdio[3] as NodeJS.ReadableStream;
    pipe.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.once('exit', () => reject(new Error('Xvfb did not start')));
  });
  return {
    display,
    stop: async () => {
      xvfb.kill('SIGTERM');
      await exited(xvfb);
    },
  };
}

/**
 * A profile in which Freeplane neither hands the file to a running instance
 * (every run is ended by force, which leaves its lock behind) nor reopens the
 * maps of the run before on top of ours.
 */
function freeplaneProfile(home: string): void {
  const dir = join(home, '.config', 'freeplane', '1.7.x');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'auto.properties'), 'single_instance=false\nload_last_maps=false\n');
}

/** Freeplane opening the map: from its start to a shown window titled with the map, and its memory then. */
async function freeplane(display: string, home: string): Promise<Run> {
  const env = { ...process.env, DISPLAY: display, HOME: home };
  const t0 = performance.now();
  // Its own process group, so the launcher script and its Java end together.
  const app = spawn('freeplane', [MAP], { env, stdio: 'ignore', detached: true });
  try {
    const watch = spawn('xdotool', ['search', '--sync', '--onlyvisible', '--name', MAP_NAME], {
      env,
      stdio: 'ignore',
    });
    let bound: NodeJS.Timeout | undefined;
    const code = await Promise.race([
      exited(watch),
      exited(app).then(() => -1),
      new Promise<number>((resolve) => (bound = setTimeout(() => resolve(-2), FREEPLANE_BOUND_MS))),
    ]);
    clearTimeout(bound);
    if (watch.exitCode === null && watch.signalCode === null) watch.kill('SIGTERM');
    if (code === -2) throw new Error(`Freeplane did not show the map within ${FREEPLANE_BOUND_MS} ms`);
    if (code !== 0) throw new Error(`Freeplane did not show the map (${code})`);
    const ms = performance.now() - t0;
    return { ms, memory: treeMemory(processTree(app.pid!)) };
  } finally {
    // Read-only documentation: nothing to save, so no orderly exit is needed.
    if (app.exitCode === null && app.signalCode === null) process.kill(-app.pid!, 'SIGKILL');
    await exited(app);
  }
}

it.skipIf(missing.length > 0)(
  `Freeplane's tutorial map: our import and editor beside Freeplane, median of ${RUNS}`,
  async () => {
    const ours: Run[] = [];
    const theirs: Run[] = [];
    const home = mkdtempSync(join(tmpdir(), 'cbn-bench-freeplane-'));
    freeplaneProfile(home);
    // A fresh X server per run: a window of the run before cannot answer the watch.
    const freeplaneRun = async () => {
      const x = await startXvfb();
      try {
        return await freeplane(x.display, home);
      } finally {
        await x.stop();
      }
    };
    try {
      // Warm-ups: the browser's and the service's first-use costs, Freeplane's first start.
      await ourEditor();
      await freeplaneRun();
      // Turns, so that a busy moment of a shared machine falls on both sides.
      for (let i = 0; i < RUNS; i += 1) {
        ours.push(await ourEditor());
        theirs.push(await freeplaneRun());
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }

    const ourMs = median(ours.map((r) => r.ms));
    const theirMs = median(theirs.map((r) => r.ms));
    const ourPss = median(ours.map((r) => r.memory.pssKb));
    const theirPss = median(theirs.map((r) => r.memory.pssKb));
    const ourPeak = median(ours.map((r) => r.memory.peakKb));
    const theirPeak = median(theirs.map((r) => r.memory.peakKb));
    const heap = median(ours.map((r) => r.heapMb ?? 0));
    const chosenMs = median(ours.map((r) => r.chosenMs ?? 0));
    console.log(
      [
        `\nFreeplane's tutorial map (${MAP}, 1,516 nodes), median of ${RUNS} interleaved runs:`,
        `  ours, browser start -> unlock, import, map drawn  ${ourMs.toFixed(0).padStart(7)} ms   PSS ${mb(ourPss)}, peak RSS sum ${mb(ourPeak)}, JS heap ${heap.toFixed(0)} MB`,
        `  Freeplane, start -> window shows the map (Xvfb)    ${theirMs.toFixed(0).padStart(7)} ms   PSS ${mb(theirPss)}, peak RSS sum ${mb(theirPeak)}`,
        `  ours, file chosen -> map drawn (no counterpart)   ${chosenMs.toFixed(0).padStart(7)} ms`,
        `  ratio  time ${(ourMs / theirMs).toFixed(2)}x (goal under 0.33x), memory ${(ourPss / theirPss).toFixed(2)}x (goal under 1x)`,
        `  runs: ours ${ours.map((r) => r.ms.toFixed(0)).join(', ')} ms; Freeplane ${theirs.map((r) => r.ms.toFixed(0)).join(', ')} ms`,
      ].join('\n'),
    );
  },
  1_800_000,
);
