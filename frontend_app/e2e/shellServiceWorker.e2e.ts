import { appendFileSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchBrowser } from './harness/browser';
import { serveStatic, type RunningServer } from './harness/staticServer';
import { copyOfDist, headingText, SIGNED_IN } from './shellHelpers';

let browser: Browser;
let server: RunningServer;
let dist: ReturnType<typeof copyOfDist>;
beforeAll(async () => {
  dist = copyOfDist();
  server = await serveStatic(dist.dir);
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
  dist?.remove();
});

describe('service worker in a browser', () => {
  it('is generated with its toolkit runtime beside it and skips the lazily fetched modules', () => {
    const sw = readFileSync(join(dist.dir, 'sw.js'), 'utf8');
    const runtime = readdirSync(dist.dir).find((name) => /^workbox-[0-9a-f]+\.js$/.test(name));
    expect(runtime).toBeDefined();
    expect(sw).toContain(`./${runtime!.replace(/\.js$/, '')}`);
    expect(sw).toContain('"cbn-images"');
    expect(sw).toContain('"cbn-navigations"');
    expect(sw).toMatch(/url:"index\.html",revision:"[0-9a-f]+"/);
    expect(sw).toMatch(/url:"assets\/index-[\w-]+\.js",revision:null/);
    expect(sw).not.toMatch(/note-editor-|NoteEditor-|pdf-renderer-|pdf\.worker/);
  });

  it('registers /sw.js for the whole site, caches pictures and navigations, and never /api', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(server.origin + '/login');
    await headingText(page);
    const registration = await page.evaluate(async () => {
      const ready = await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller) {
        await new Promise((ok) => navigator.serviceWorker.addEventListener('controllerchange', ok, { once: true }));
      }
      return { script: ready.active?.scriptURL, scope: ready.scope };
    });
    expect(registration).toEqual({ script: server.origin + '/sw.js', scope: server.origin + '/' });
    await expect.poll(() => page.evaluate(() => caches.keys())).toContainEqual(expect.stringMatching(/precache/));

    await page.evaluate(async () => {
      const picture = new Image();
      picture.src = '/favicon-32.png';
      await picture.decode();
      await fetch('/api/vaults');
    });
    await page.reload();
    await headingText(page);
    await expect
      .poll(() => page.evaluate(() => caches.keys()))
      .toEqual(expect.arrayContaining(['cbn-images', 'cbn-navigations']));
    const cachedApi = await page.evaluate(async () => {
      for (const name of await caches.keys()) {
        if (await (await caches.open(name)).match('/api/vaults')) return name;
      }
      return null;
    });
    expect(cachedApi).toBeNull();
    await context.close();
  });

  it('starts the app offline on a page that was only reached by its own routing', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(server.origin + '/login');
    await headingText(page);
    await page.evaluate(async (auth) => {
      await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller) {
        await new Promise((ok) => navigator.serviceWorker.addEventListener('controllerchange', ok, { once: true }));
      }
      localStorage.setItem('cobaltnest-auth', JSON.stringify({ state: auth, version: 0 }));
    }, SIGNED_IN['cobaltnest-auth']);
    await context.setOffline(true);
    // Neither path was ever fetched: only the precached host page can answer.
    for (const path of ['/vaults', '/vaults/0b7f6d2e-offline-map']) {
      const response = await page.goto(server.origin + path);
      expect(response?.ok(), path).toBe(true);
      await page.waitForSelector('#root > *');
      expect(new URL(page.url()).pathname).toBe(path);
    }
    await page.goto(server.origin + '/vaults');
    expect(await headingText(page)).toBe('Your Vaults');
    await context.close();
  });

  it('a new version takes over and reloads the open page', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(server.origin + '/login');
    await headingText(page);
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      (window as unknown as { __beforeUpdate: boolean }).__beforeUpdate = true;
    });
    appendFileSync(join(dist.dir, 'sw.js'), '\n// next version\n');
    const reloaded = page.waitForEvent('load');
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration())?.update());
    await reloaded;
    await headingText(page);
    expect(await page.evaluate(() => '__beforeUpdate' in window)).toBe(false);
    await context.close();
  });
});

describe('a lazily loaded page that fails to load', () => {
  it('reloads the page once, and not again within 15 seconds', async () => {
    const broken = copyOfDist();
    const loginChunk = readdirSync(join(broken.dir, 'assets')).find((name) => name.startsWith('LoginPage-'));
    rmSync(join(broken.dir, 'assets', loginChunk!));
    const brokenServer = await serveStatic(broken.dir);
    const context = await browser.newContext({ serviceWorkers: 'block' });
    // Each document records the failures it saw and whether it started to
    // leave: a reload begins (beforeunload) inside the failure's own handler.
    await context.addInitScript(() => {
      const seen = { failures: 0, leaving: false };
      (window as unknown as { __cbnSeen: typeof seen }).__cbnSeen = seen;
      window.addEventListener('vite:preloadError', () => (seen.failures += 1));
      window.addEventListener('beforeunload', () => (seen.leaving = true));
    });
    const page = await context.newPage();
    let loads = 0;
    let reloaded!: () => void;
    const secondLoad = new Promise<void>((ok) => (reloaded = ok));
    page.on('load', () => {
      loads += 1;
      if (loads === 2) reloaded();
    });
    await page.goto(brokenServer.origin + '/login');
    await secondLoad;
    expect(await page.evaluate(() => sessionStorage.getItem('cbn-preload-error-reload'))).toBe('1');
    // The reloaded page fails again and, inside the window, does not leave.
    await page.waitForFunction(() => (window as unknown as { __cbnSeen: { failures: number } }).__cbnSeen.failures > 0);
    expect(
      await page.evaluate(() => (window as unknown as { __cbnSeen: { leaving: boolean } }).__cbnSeen.leaving),
    ).toBe(false);
    expect(loads).toBe(2);
    await context.close();
    await brokenServer.close();
    broken.remove();
  });
});
