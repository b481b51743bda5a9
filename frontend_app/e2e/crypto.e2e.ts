import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import argon2Vectors from '../src/crypto/fixtures/argon2idVectors.json';
import golden from '../src/crypto/fixtures/goldenVectors.json';
import * as nodeCrypto from '../src/crypto/index';
import { launchBrowser } from './harness/browser';
import { startFixtureServer } from './harness/fixtureServer';
import type { RunningServer } from './harness/staticServer';
import { ISOLATION_HEADERS } from './harness/viteServer';

type CryptoModule = typeof import('../src/crypto/index');
declare global {
  interface Window {
    cbnCrypto: CryptoModule;
    cbnWorkersStarted: number;
    cbnSharedMemories: number;
  }
}

let browser: Browser;
let server: RunningServer;
let isolatedServer: RunningServer;
let page: Page;
let isolatedPage: Page;

async function fixturePage(origin: string): Promise<Page> {
  const opened = await browser.newPage();
  await opened.goto(`${origin}/e2e/fixtures/crypto.html`);
  await opened.waitForFunction(() => document.body.dataset.ready === 'true');
  return opened;
}

beforeAll(async () => {
  [server, isolatedServer] = await Promise.all([startFixtureServer(), startFixtureServer(ISOLATION_HEADERS)]);
  browser = await launchBrowser();
  page = await fixturePage(server.origin);
  isolatedPage = await fixturePage(isolatedServer.origin);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await isolatedServer?.close();
});

describe('crypto core in Chromium', () => {
  // Four lanes run in one worker per core (up to four) over one shared memory
  // where the page is cross-origin isolated; otherwise, and for one lane or one
  // core, the derivation runs in one worker.
  it.each([
    { what: 'four lanes, isolated page', isolated: true, vector: 0, cores: null, lanes: true },
    { what: 'four lanes, page without isolation', isolated: false, vector: 0, cores: null, lanes: false },
    { what: 'one lane', isolated: true, vector: 1, cores: null, lanes: false },
    { what: 'four lanes on one core', isolated: true, vector: 0, cores: 1, lanes: false },
    // A platform that refuses the lane workers falls back to the one derivation worker.
    { what: 'lane workers refused', isolated: true, vector: 0, cores: null, lanes: false, refuse: true },
  ])(
    'derives the master key off the page’s thread, matching the native argon2 command: $what',
    async ({ isolated, vector: index, cores, lanes, refuse }) => {
      const vector = argon2Vectors.vectors[index]!;
      const result = await (isolated ? isolatedPage : page).evaluate(
        async ({ v, cores, refuse }) => {
          const c = window.cbnCrypto;
          const real = navigator.hardwareConcurrency;
          const PageWorker = window.Worker;
          if (refuse)
            window.Worker = class extends PageWorker {
              constructor(url: string | URL, options?: WorkerOptions) {
                if (String(url).includes('lane.worker')) throw new DOMException('refused', 'SecurityError');
                super(url, options);
              }
            };
          if (cores !== null)
            Object.defineProperty(navigator, 'hardwareConcurrency', { value: cores, configurable: true });
          const before = { workers: window.cbnWorkersStarted, shared: window.cbnSharedMemories };
          let ticks = 0;
          const timer = setInterval(() => (ticks += 1), 10);
          try {
            const key = await c.deriveMasterKey(v.password, v.saltBase64, v.params);
            return {
              keyHex: c.bytesToHex(key),
              workers: window.cbnWorkersStarted - before.workers,
              shared: window.cbnSharedMemories - before.shared,
              ticks,
              cores: real,
              isolated: crossOriginIsolated,
            };
          } finally {
            clearInterval(timer);
            window.Worker = PageWorker;
            Object.defineProperty(navigator, 'hardwareConcurrency', { value: real, configurable: true });
          }
        },
        { v: vector, cores, refuse: refuse === true },
      );
      expect(result.keyHex).toBe(vector.keyHex);
      expect(result.isolated).toBe(isolated);
      expect(result.workers).toBe(lanes ? Math.min(4, result.cores) : 1);
      if (!refuse) expect(result.shared).toBe(lanes ? 1 : 0);
      // The page's own timer kept firing during the 64 MiB derivation.
      expect(result.ticks).toBeGreaterThan(3);
    },
  );

  it('derives in one worker and in lanes byte-equal to the portable build, odd shapes and short passwords included', async () => {
    const cases = [
      ...argon2Vectors.vectors.map((v) => ({ password: v.password, saltBase64: v.saltBase64, params: v.params })),
      // under the vector build's 8-byte floor: the portable build answers
      {
        password: 'abc',
        saltBase64: argon2Vectors.vectors[0]!.saltBase64,
        params: { m_cost: 1024, t_cost: 1, p_cost: 2 },
      },
      // more lanes than workers, memory rounded down to whole segments
      {
        password: 'seven lanes',
        saltBase64: argon2Vectors.vectors[1]!.saltBase64,
        params: { m_cost: 1031, t_cost: 2, p_cost: 7 },
      },
    ];
    for (const v of cases) {
      const portable = nodeCrypto.bytesToHex(await nodeCrypto.deriveMasterKey(v.password, v.saltBase64, v.params));
      for (const [name, on] of [
        ['one worker', page],
        ['lanes', isolatedPage],
      ] as const) {
        const inPage = await on.evaluate(
          async (x) =>
            window.cbnCrypto.bytesToHex(await window.cbnCrypto.deriveMasterKey(x.password, x.saltBase64, x.params)),
          v,
        );
        expect(inPage, `${v.password} (${name})`).toBe(portable);
      }
    }
  });

  it('wraps and unwraps a document key and round-trips a sealed map with Web Crypto', async () => {
    const result = await page.evaluate(async () => {
      const c = window.cbnCrypto;
      const me = c.generateKeyPairs();
      const other = c.generateKeyPairs();
      const env = await c.wrapNewDek(me.classical.publicKey, me.pq.publicKey);
      const dek = await c.unwrapDek(
        me.classical.privateKey,
        me.pq.secretKey,
        env.ephClassicalPublic,
        env.ephPqCiphertext,
        env.wrappedDek,
      );
      const strangerFails = await c
        .unwrapDek(
          other.classical.privateKey,
          other.pq.secretKey,
          env.ephClassicalPublic,
          env.ephPqCiphertext,
          env.wrappedDek,
        )
        .then(
          () => false,
          (e: Error) => e.message === 'Decryption failed',
        );
      const doc = { version: 'tree' as const, root: { id: 'root', text: 'Browser', children: [] } };
      const opened = await c.decryptTreeChecked(await c.encryptTree(doc, dek), dek);
      return {
        same: c.bytesToHex(dek) === c.bytesToHex(env.dek),
        strangerFails,
        sizes: [env.ephClassicalPublic, env.ephPqCiphertext, env.wrappedDek].map((b) => c.bytesToBase64(b).length),
        opened,
      };
    });
    expect(result).toEqual({
      same: true,
      strangerFails: true,
      sizes: [44, 1452, 80],
      opened: { document: { version: 'tree', root: { id: 'root', text: 'Browser', children: [] } }, fallback: false },
    });
  });

  it('opens the committed golden envelope and titles', async () => {
    const result = await page.evaluate(async (g) => {
      const c = window.cbnCrypto;
      const fromHex = (h: string) => new Uint8Array(h.match(/../g)!.map((x) => parseInt(x, 16)));
      const masterKey = fromHex(g.masterKeyHex);
      const master = await c.importAesKey(masterKey);
      const classicalPrivate = await c.openSealed(master, c.base64ToBytes(g.account.classical_priv_encrypted));
      const pqSecret = await c.openSealed(master, c.base64ToBytes(g.account.pq_priv_encrypted));
      const e = g.dekEnvelope;
      const dek = await c.unwrapDek(
        classicalPrivate,
        pqSecret,
        c.base64ToBytes(e.eph_classical_public),
        c.base64ToBytes(e.eph_pq_ciphertext),
        c.base64ToBytes(e.wrapped_dek),
      );
      const titles = await Promise.all(g.titles.map((t) => c.decryptTitle(t.sealed, masterKey)));
      return { dekHex: c.bytesToHex(dek), titles, authToken: await c.deriveAuthToken(masterKey) };
    }, golden);
    expect(result).toEqual({
      dekHex: golden.dekHex,
      titles: golden.titles.map((t) => t.text),
      authToken: golden.authTokenHex,
    });
  });
});
