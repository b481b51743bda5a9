import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import argon2Vectors from '../src/crypto/fixtures/argon2idVectors.json';
import golden from '../src/crypto/fixtures/goldenVectors.json';
import * as nodeCrypto from '../src/crypto/index';
import { launchBrowser } from './harness/browser';
import { startViteServer, type RunningViteServer } from './harness/viteServer';

type CryptoModule = typeof import('../src/crypto/index');
declare global {
  interface Window {
    cbnCrypto: CryptoModule;
    cbnWorkersStarted: number;
  }
}

let browser: Browser;
let server: RunningViteServer;
let page: Page;

beforeAll(async () => {
  server = await startViteServer();
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(`${server.origin}/e2e/fixtures/crypto.html`);
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe('crypto core in Chromium', () => {
  it('derives the account master key in a worker, matching the native argon2 command, while the page stays responsive', async () => {
    const vector = argon2Vectors.vectors[0]!;
    const result = await page.evaluate(async (v) => {
      const c = window.cbnCrypto;
      const before = window.cbnWorkersStarted;
      let ticks = 0;
      const timer = setInterval(() => (ticks += 1), 10);
      const key = await c.deriveMasterKey(v.password, v.saltBase64, v.params);
      clearInterval(timer);
      return { keyHex: c.bytesToHex(key), workers: window.cbnWorkersStarted - before, ticks };
    }, vector);
    expect(result.keyHex).toBe(vector.keyHex);
    expect(result.workers).toBe(1);
    // The page's own timer kept firing during the 64 MiB derivation.
    expect(result.ticks).toBeGreaterThan(3);
  });

  it('derives with the vector build in the page, byte-equal to the portable build, short passwords included', async () => {
    const cases = [
      ...argon2Vectors.vectors.map((v) => ({ password: v.password, saltBase64: v.saltBase64, params: v.params })),
      // under the vector build's 8-byte floor: the portable build answers
      {
        password: 'abc',
        saltBase64: argon2Vectors.vectors[0]!.saltBase64,
        params: { m_cost: 1024, t_cost: 1, p_cost: 2 },
      },
    ];
    for (const v of cases) {
      const inPage = await page.evaluate(
        async (x) =>
          window.cbnCrypto.bytesToHex(await window.cbnCrypto.deriveMasterKey(x.password, x.saltBase64, x.params)),
        v,
      );
      const portable = nodeCrypto.bytesToHex(await nodeCrypto.deriveMasterKey(v.password, v.saltBase64, v.params));
      expect(inPage, v.password).toBe(portable);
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
