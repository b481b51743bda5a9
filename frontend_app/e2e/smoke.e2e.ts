import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchBrowser } from './harness/browser';
import { serveStatic, type RunningServer } from './harness/staticServer';

let browser: Browser;
let server: RunningServer;
beforeAll(async () => {
  server = await serveStatic();
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe('built app', () => {
  it('loads in Chromium', async () => {
    const page = await browser.newPage();
    await page.goto(server.origin + '/');
    await expect.poll(() => page.textContent('#root')).toContain('Cobaltnest');
  });
});
