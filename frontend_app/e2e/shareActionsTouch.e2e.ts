// A share card's actions on a screen without hover: the card's stylesheet in
// Chromium, with a mouse and with a touch screen.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContextOptions } from 'playwright-core';
import { launchBrowser } from './harness/browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const STYLES = readFileSync(join(__dirname, '../src/sharing/shares/sharing.css'), 'utf8');
const CARD = `<div class="cbn-share-card"><b>Plans</b><div class="cbn-share-actions">
  <button>Copy link</button><button>Open</button><button>Revoke</button></div></div>`;

describe('share card actions', () => {
  it.each<[string, BrowserContextOptions, boolean]>([
    ['a mouse shows them on hover only', { viewport: { width: 1280, height: 800 } }, false],
    [
      'a touch screen shows them at once',
      { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true },
      true,
    ],
  ])('%s', async (_name, options, shownAtOnce) => {
    const context = await browser.newContext(options);
    try {
      const page = await context.newPage();
      await page.setContent(`<style>${STYLES}</style>${CARD}`);
      const revoke = page.getByRole('button', { name: 'Revoke' });
      expect(await revoke.isVisible()).toBe(shownAtOnce);
      if (!shownAtOnce) {
        await page.locator('.cbn-share-card').hover();
        expect(await revoke.isVisible()).toBe(true);
      }
    } finally {
      await context.close();
    }
  });
});
