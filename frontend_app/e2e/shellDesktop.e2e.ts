import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterPageTimer, launchBrowser } from './harness/browser';
import { serveStatic, type RunningServer } from './harness/staticServer';
import { distDir, headingText, pathOf, SIGNED_IN } from './shellHelpers';

let browser: Browser;
let server: RunningServer;
beforeAll(async () => {
  server = await serveStatic(distDir);
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

declare global {
  interface Window {
    __zoomCalls?: number[];
  }
}

/** Makes every later page of the context look like the desktop host's web view. */
async function becomeDesktop(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    window.__zoomCalls = [];
    window.__CBN_DESKTOP__ = {
      invoke: () => Promise.reject(new Error('no commands in this test')),
      setZoom: (factor: number) => {
        window.__zoomCalls!.push(factor);
        return Promise.resolve();
      },
      readClipboardImage: () => Promise.resolve(null),
    };
  });
}

async function seed(context: BrowserContext, values: Record<string, unknown>) {
  await context.addInitScript((entries) => {
    if (sessionStorage.getItem('__seeded')) return;
    sessionStorage.setItem('__seeded', '1');
    for (const [key, state] of Object.entries(entries))
      localStorage.setItem(key, JSON.stringify({ state, version: 0 }));
  }, values);
}

const storedMode = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem('cobaltnest-mode') ?? 'null')?.state?.mode ?? null);

describe('inside the desktop host', () => {
  it('removes the service worker and every cache a browser visit left behind', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(server.origin + '/login');
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      await (await caches.open('cbn-images')).put('/probe', new Response('x'));
    });
    expect(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length)).toBe(1);

    await becomeDesktop(context);
    await page.reload();
    await headingText(page);
    await expect
      .poll(() => page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length))
      .toBe(0);
    // And none is registered again on later loads. The old worker still
    // controls the page it was unregistered from and may cache that page's
    // pictures again, so the caches are judged on the next, uncontrolled load.
    await page.reload();
    await headingText(page);
    await afterPageTimer(page, 500);
    expect(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length)).toBe(0);
    await expect.poll(() => page.evaluate(() => caches.keys())).toEqual([]);
    await context.close();
  });

  it.each([
    ['null', null],
    ['"local"', 'local'],
    ['"server"', 'server'],
  ])('a stored storage mode %s becomes "server"', async (_name, mode) => {
    const context = await browser.newContext({ serviceWorkers: 'block' });
    await becomeDesktop(context);
    await seed(context, { 'cobaltnest-mode': { mode } });
    const page = await context.newPage();
    await page.goto(server.origin + '/login');
    await headingText(page);
    await expect.poll(() => storedMode(page)).toBe('server');
    await context.close();
  });

  it('zooms the web view to the interface scale', async () => {
    const context = await browser.newContext({ serviceWorkers: 'block' });
    await becomeDesktop(context);
    await seed(context, { 'cobaltnest-ui': { interfaceScale: 1.5 } });
    const page = await context.newPage();
    await page.goto(server.origin + '/login');
    await headingText(page);
    await expect.poll(() => page.evaluate(() => window.__zoomCalls)).toEqual([1.5]);
    await context.close();
  });

  it.each([
    ['/app', {}, '/login', 'Sign in'],
    ['/vaults', {}, '/login', 'Sign in'],
    // The host opens /index.html at every launch: a stored session goes on to the lobby, which asks for the keys.
    ['/index.html', SIGNED_IN, '/vaults', 'Your Vaults'],
    ['/index.html', {}, '/login', 'Sign in'],
    // The page needs the session's keys; without them it sends the user to the lobby to unlock.
    ['/change-password', SIGNED_IN, '/vaults', 'Your Vaults'],
  ])('%s (seed %o) ends at %s', async (path, session, finalPath, heading) => {
    const context = await browser.newContext({ serviceWorkers: 'block' });
    await becomeDesktop(context);
    await seed(context, session);
    const page = await context.newPage();
    await page.goto(server.origin + path);
    expect(await headingText(page)).toBe(heading);
    expect(pathOf(page)).toBe(finalPath);
    await context.close();
  });
});

describe('in a browser', () => {
  it('keeps the stored storage mode', async () => {
    const context = await browser.newContext({ serviceWorkers: 'block' });
    await seed(context, { 'cobaltnest-mode': { mode: 'local' }, 'cobaltnest-ui': { interfaceScale: 2 } });
    const page = await context.newPage();
    await page.goto(server.origin + '/login');
    await headingText(page);
    await afterPageTimer(page, 300);
    expect(await storedMode(page)).toBe('local');
    await context.close();
  });
});
