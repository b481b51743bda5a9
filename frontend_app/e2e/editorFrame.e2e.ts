// The real map editor (MapEditor with its own wiring) in Chromium: faults
// that only its wiring can show, and the frame's layout at each density.
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser } from './harness/browser';
import { startFixtureServer } from './harness/fixtureServer';
import type { RunningServer } from './harness/staticServer';

let browser: Browser;
let server: RunningServer;
// Pictures for a person to look at; not compared.
const shots = join(tmpdir(), 'cbn-editor-shots');

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  server = await startFixtureServer();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function open(query: string, width = 1280, height = 800): Promise<Page> {
  const page = await (await browser.newContext({ viewport: { width, height } })).newPage();
  await page.goto(`${server.origin}/e2e/fixtures/editor.html?${query}`);
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForSelector('g[data-node="root"]');
  return page;
}

/** A real mouse click at the middle of the element. */
async function clickAt(page: Page, selector: string) {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} is not on the page`);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

const drawnIds = (page: Page) => page.$$eval('g[data-node]', (gs) => gs.map((g) => g.getAttribute('data-node')));

describe('the real editor', () => {
  it('draws a node added on a hidden root side and types into it', async () => {
    const page = await open('');
    await clickAt(page, 'g[data-node="root"] .mm-collapse-btn circle');
    await page.waitForFunction(() => !document.querySelector('g[data-node="research"]'));
    await clickAt(page, 'g[data-node="root"] rect.mm-node-box');
    await page.keyboard.press('Shift+Tab');
    // Typed at once: the keys wait for the field and go into it in order.
    await page.keyboard.type('gap0');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() =>
      window.cbnEditor.session.tree.children.some((c) => c.side === 'left' && c.text === 'gap0'),
    );
    const ids = await drawnIds(page);
    expect(ids).toContain('research');
    const added = await page.evaluate(
      () => window.cbnEditor.session.tree.children.find((c) => c.text === 'gap0')?.id ?? '',
    );
    expect(ids).toContain(added);
    await page.context().close();
  });

  it.each([
    ['lean', 1280],
    ['standard', 1280],
    ['large', 1280],
    ['large', 900],
  ])('keeps the save line clear of the toolbar (%s, %i px)', async (density, width) => {
    const page = await open(
      `density=${density}&error=${encodeURIComponent('The Cobaltnest service cannot be reached.')}`,
      width,
    );
    await page.screenshot({ path: join(shots, `save-line-${density}-${width}.png`) });
    const line = await page.locator('.mm-save-status__error').boundingBox();
    const toolbar = await page.locator('.mm-toolbar').boundingBox();
    expect(line).not.toBeNull();
    expect(line!.y).toBeGreaterThanOrEqual(toolbar!.y + toolbar!.height);
    await page.context().close();
  });
});
