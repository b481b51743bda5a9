// Crypto core figures: Argon2id at the account parameters in Node, in
// Chromium and in the desktop web view beside Debian's native argon2 command
// (goal: within 2x of native), DEK envelopes per second, and sealed-document
// throughput.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import * as c from '../src/crypto/index';
import { launchBrowser } from '../e2e/harness/browser';
import { desktopRunnable, runDesktop, scriptResult } from '../e2e/harness/desktop';
import { ISOLATION_HEADERS, startViteServer, type RunningViteServer } from '../e2e/harness/viteServer';

type CryptoModule = typeof import('../src/crypto/index');
declare global {
  interface Window {
    cbnCrypto: CryptoModule;
  }
}

const PASSWORD = 'correct horse – battery staple';
const SALT_TEXT = 'cobaltnest-salt!';
const SALT_B64 = Buffer.from(SALT_TEXT).toString('base64');
const PARAMS = { m_cost: 65536, t_cost: 3, p_cost: 4 };
const RUNS = 5;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
const ms = (x: number) => `${x.toFixed(0)} ms`;

function nativeArgon2Ms(params = PARAMS): number {
  const t0 = performance.now();
  const out = spawnSync(
    'argon2',
    [
      SALT_TEXT,
      '-id',
      '-t',
      String(params.t_cost),
      '-k',
      String(params.m_cost),
      '-p',
      String(params.p_cost),
      '-l',
      '32',
      '-r',
    ],
    { input: PASSWORD },
  );
  const elapsed = performance.now() - t0;
  if (out.status !== 0) throw new Error('argon2 command failed (apt-get install argon2)');
  return elapsed;
}

/** A map document whose compact JSON is about `bytes` long. */
function mapOfSize(bytes: number) {
  const children = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const node = {
      id: `n-${i.toString(36)}`,
      text: `Node ${i} `.repeat(4),
      notes: 'Some **note** text. '.repeat(8),
      children: [],
    };
    size += JSON.stringify(node).length + 1;
    children.push(node);
  }
  return { version: 'tree' as const, root: { id: 'root', text: 'Big', children } };
}

/** Times of `RUNS` derivations in the page, after one warm-up. */
function browserDerive(params: typeof PARAMS, on: Page = page): Promise<number[]> {
  return on.evaluate(
    async ({ password, salt, params, runs }) => {
      const k = window.cbnCrypto;
      await k.deriveMasterKey(password, salt, params);
      const times: number[] = [];
      for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        await k.deriveMasterKey(password, salt, params);
        times.push(performance.now() - t0);
      }
      return times;
    },
    { password: PASSWORD, salt: SALT_B64, params, runs: RUNS },
  );
}

let server: RunningViteServer;
let isolatedServer: RunningViteServer;
let browser: Browser;
let page: Page;
let isolatedPage: Page;
const rows: [string, string, string][] = [];

async function fixturePage(origin: string): Promise<Page> {
  const opened = await browser.newPage();
  await opened.goto(`${origin}/e2e/fixtures/crypto.html`);
  await opened.waitForFunction(() => document.body.dataset.ready === 'true', undefined, { timeout: 120_000 });
  return opened;
}

beforeAll(async () => {
  [server, isolatedServer] = await Promise.all([startViteServer(), startViteServer(undefined, ISOLATION_HEADERS)]);
  browser = await launchBrowser();
  page = await fixturePage(server.origin);
  isolatedPage = await fixturePage(isolatedServer.origin);
});

afterAll(async () => {
  console.log('\ncrypto core benchmark');
  for (const [what, figure, reference] of rows)
    console.log(`  ${what.padEnd(44)} ${figure.padStart(16)}   ${reference}`);
  await browser?.close();
  await server?.close();
  await isolatedServer?.close();
});

describe('crypto core', () => {
  it('Argon2id 65536 KiB / 3 passes / 4 lanes', async () => {
    nativeArgon2Ms();
    const native = median(Array.from({ length: RUNS }, nativeArgon2Ms));

    await c.deriveMasterKey(PASSWORD, SALT_B64, PARAMS);
    const nodeTimes: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      const t0 = performance.now();
      await c.deriveMasterKey(PASSWORD, SALT_B64, PARAMS);
      nodeTimes.push(performance.now() - t0);
    }
    const nodeMs = median(nodeTimes);

    // The service's pages are cross-origin isolated: the lanes share one memory.
    const isolatedMs = median(await browserDerive(PARAMS, isolatedPage));
    // A page without isolation derives in one worker, as every page did before.
    const oneWorkerMs = median(await browserDerive(PARAMS));

    rows.push(['argon2 command (native, 4 threads)', ms(native), 'reference']);
    rows.push(['deriveMasterKey in Node (in-thread WASM)', ms(nodeMs), `${(nodeMs / native).toFixed(2)}x native`]);
    rows.push([
      'Chromium, isolated page (lanes, shared memory)',
      ms(isolatedMs),
      `${(isolatedMs / native).toFixed(2)}x native (goal <= 2x)`,
    ]);
    rows.push([
      'Chromium, no isolation (one worker, before)',
      ms(oneWorkerMs),
      `${(oneWorkerMs / native).toFixed(2)}x native`,
    ]);
  });

  // The real bundle in the desktop program's web view: the lanes as the app
  // runs them there, and the one derivation worker they replace.
  it.skipIf(!desktopRunnable)('Argon2id in the desktop web view', async () => {
    const assets = resolve(__dirname, '../dist/assets');
    const chunk = (prefix: string) => {
      const name = readdirSync(assets).find((f) => f.startsWith(prefix) && f.endsWith('.js'));
      if (!name) throw new Error(`no ${prefix} chunk in dist (npm run build)`);
      return `/assets/${name}`;
    };
    const work = mkdtempSync(join(tmpdir(), 'cbn-bench-argon2-'));
    try {
      const home = join(work, 'home');
      mkdirSync(join(home, 'run'), { recursive: true, mode: 0o700 });
      const script = join(work, 'derive.js');
      writeFileSync(
        script,
        `const lanes = await import(${JSON.stringify(chunk('deriveInLanes-'))});
const salt = Uint8Array.from(atob(${JSON.stringify(SALT_B64)}), (ch) => ch.charCodeAt(0));
const request = () => ({ password: new TextEncoder().encode(${JSON.stringify(PASSWORD)}), salt, params: ${JSON.stringify(PARAMS)} });
const oneWorker = () => new Promise((done) => {
  const w = new Worker(${JSON.stringify(chunk('argon2.worker-'))}, { type: 'module' });
  w.onmessage = (e) => { w.terminate(); done(e.data); };
  w.postMessage(request());
});
const time = async (run) => { await run(); const out = []; for (let i = 0; i < ${RUNS}; i++) { const t = performance.now(); await run(); out.push(performance.now() - t); } return out; };
return { lanes: await time(() => lanes.deriveInLanes(request(), 32)), one: await time(oneWorker), cores: navigator.hardwareConcurrency, shared: typeof SharedArrayBuffer === 'function' };`,
      );
      // The reference is timed on both sides of the window's run, in the same minutes.
      const nativeTimes = Array.from({ length: RUNS }, () => nativeArgon2Ms());
      const run = await runDesktop(home, { CBN_DESKTOP_TEST_SCRIPT: script });
      const result = scriptResult(run) as { lanes: number[]; one: number[]; cores: number; shared: boolean };
      nativeTimes.push(...Array.from({ length: RUNS }, () => nativeArgon2Ms()));
      const native = median(nativeTimes);
      const lanesMs = median(result.lanes);
      const oneMs = median(result.one);
      rows.push(['argon2 command (native, 4 threads)', ms(native), 'reference']);
      rows.push([
        `desktop web view, lanes (${result.cores} cores${result.shared ? '' : ', NO shared memory'})`,
        ms(lanesMs),
        `${(lanesMs / native).toFixed(2)}x native (goal <= 2x)`,
      ]);
      rows.push(['desktop web view, one worker (before)', ms(oneMs), `${(oneMs / native).toFixed(2)}x native`]);
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  });

  // One lane: both sides run one thread, which separates per-thread speed from parallelism.
  it('Argon2id 65536 KiB / 3 passes / 1 lane (share keys)', async () => {
    const oneLane = { ...PARAMS, p_cost: 1 };
    nativeArgon2Ms(oneLane);
    const native = median(Array.from({ length: RUNS }, () => nativeArgon2Ms(oneLane)));
    const browserMs = median(await browserDerive(oneLane));
    rows.push(['argon2 command, 1 lane (native, 1 thread)', ms(native), 'reference']);
    rows.push(['deriveMasterKey in Chromium, 1 lane', ms(browserMs), `${(browserMs / native).toFixed(2)}x native`]);
  });

  it('wrapNewDek + unwrapDek', async () => {
    const keys = c.generateKeyPairs();
    const N = 200;
    const t0 = performance.now();
    for (let i = 0; i < N; i++) {
      const env = await c.wrapNewDek(keys.classical.publicKey, keys.pq.publicKey);
      await c.unwrapDek(
        keys.classical.privateKey,
        keys.pq.secretKey,
        env.ephClassicalPublic,
        env.ephPqCiphertext,
        env.wrappedDek,
      );
    }
    const nodeRate = N / ((performance.now() - t0) / 1000);

    const browserRate = await page.evaluate(async (n) => {
      const k = window.cbnCrypto;
      const me = k.generateKeyPairs();
      const t = performance.now();
      for (let i = 0; i < n; i++) {
        const env = await k.wrapNewDek(me.classical.publicKey, me.pq.publicKey);
        await k.unwrapDek(
          me.classical.privateKey,
          me.pq.secretKey,
          env.ephClassicalPublic,
          env.ephPqCiphertext,
          env.wrappedDek,
        );
      }
      return n / ((performance.now() - t) / 1000);
    }, N);
    rows.push(['wrap + unwrap DEK in Node', `${nodeRate.toFixed(0)} /s`, 'one per save and per open']);
    rows.push(['wrap + unwrap DEK in Chromium', `${browserRate.toFixed(0)} /s`, '']);
  });

  it('seal and open a map document', async () => {
    for (const mib of [1, 10]) {
      const doc = mapOfSize(mib * 1024 * 1024);
      const dek = c.randomBytes(32);
      const t0 = performance.now();
      const sealed = await c.encryptTree(doc, dek);
      const t1 = performance.now();
      await c.decryptTree(sealed, dek);
      const t2 = performance.now();
      const rate = (t: number) => `${(sealed.length / 1048576 / (t / 1000)).toFixed(0)} MiB/s`;
      rows.push([`encryptTree ${mib} MiB in Node`, ms(t1 - t0), rate(t1 - t0)]);
      rows.push([`decryptTree ${mib} MiB in Node`, ms(t2 - t1), rate(t2 - t1)]);

      const browser = await page.evaluate(
        async (size) => {
          const k = window.cbnCrypto;
          const children = [];
          let total = 0;
          for (let i = 0; total < size; i++) {
            const node = {
              id: `n-${i.toString(36)}`,
              text: `Node ${i} `.repeat(4),
              notes: 'Some **note** text. '.repeat(8),
              children: [],
            };
            total += JSON.stringify(node).length + 1;
            children.push(node);
          }
          const d = { version: 'tree' as const, root: { id: 'root', text: 'Big', children } };
          const key = k.randomBytes(32);
          const a = performance.now();
          const s = await k.encryptTree(d, key);
          const b = performance.now();
          await k.decryptTree(s, key);
          return { seal: b - a, open: performance.now() - b, bytes: s.length };
        },
        mib * 1024 * 1024,
      );
      const brate = (t: number) => `${(browser.bytes / 1048576 / (t / 1000)).toFixed(0)} MiB/s`;
      rows.push([`encryptTree ${mib} MiB in Chromium`, ms(browser.seal), brate(browser.seal)]);
      rows.push([`decryptTree ${mib} MiB in Chromium`, ms(browser.open), brate(browser.open)]);
    }
  });
});
