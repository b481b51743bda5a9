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
// Pictures of each density for a person to look at; not compared.
const shots = join(tmpdir(), 'cbn-toolbar-shots');

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  server = await startFixtureServer();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function open(query: string, width: number, height = 800): Promise<Page> {
  const page = await (await browser.newContext({ viewport: { width, height } })).newPage();
  await page.goto(`${server.origin}/e2e/fixtures/keyboard.html?${query}`);
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForSelector('g[data-node="root"]');
  return page;
}

const visibleLabels = (page: Page) =>
  page.$$eval('.mm-toolbar-right button[data-label]', (buttons) =>
    buttons.filter((b) => (b as HTMLElement).offsetParent !== null).map((b) => (b as HTMLElement).dataset.label),
  );

const heightOf = (page: Page, selector: string) =>
  page.$eval(selector, (el) => Math.round(el.getBoundingClientRect().height));

describe('toolbar densities in Chromium', () => {
  it.each([
    ['lean', 'density=lean', 28, 38, false],
    ['standard', 'density=standard', 32, 44, true],
    ['large', 'density=large', 44, 56, true],
  ] as const)('%s at desktop width', async (name, query, buttonH, rowH, statusBar) => {
    const page = await open(query, 1280);
    await page.screenshot({ path: join(shots, `toolbar-${name}-desktop.png`) });
    if (name === 'lean') {
      expect(await visibleLabels(page)).toEqual([
        'Undo',
        'Redo',
        'Child',
        'Sibling',
        'Delete',
        'Notes',
        'Search',
        'More',
        'Settings',
      ]);
      await page.click('button[data-label="More"]');
      await page.waitForSelector('.mm-overflow-menu');
      await page.screenshot({ path: join(shots, 'toolbar-lean-overflow.png') });
    }
    if (name !== 'large') expect(await heightOf(page, 'button[data-label="Undo"]')).toBe(buttonH);
    else expect(await heightOf(page, 'button[data-label="Undo"]')).toBeGreaterThan(buttonH);
    expect(await heightOf(page, '.mm-toolbar-right')).toBeGreaterThanOrEqual(rowH);
    expect((await page.$('.mm-statusbar')) !== null).toBe(statusBar);
    // Every command sits on the toolbar's rows, none pushed off the right edge.
    const overflow = await page.$eval('.mm-toolbar', (el) => el.scrollWidth - el.clientWidth);
    expect(overflow).toBeLessThanOrEqual(0);
    // The shortcuts card floats over the map, never over a toolbar row.
    await page.mouse.click(640, 700);
    await page.keyboard.press('F1');
    const card = (await (await page.waitForSelector('.mm-shortcuts-panel')).boundingBox())!;
    const rowsEnd = await page.$eval('.mm-root', (root) => {
      let bottom = 0;
      for (const row of root.children) {
        if (row.classList.contains('mm-canvas-area')) break;
        bottom = Math.max(bottom, row.getBoundingClientRect().bottom);
      }
      return bottom;
    });
    expect(rowsEnd).toBeGreaterThan(0);
    expect(card.y).toBeGreaterThanOrEqual(rowsEnd);
  });

  it('large: the ribbon tabs switch groups and the labels carry the copy hints', async () => {
    const page = await open('density=large', 1280);
    expect(await page.$$eval('.mm-tb-hint', (h) => h.map((x) => x.textContent))).toEqual([
      'Ctrl+C',
      'Ctrl+X',
      'Ctrl+V',
    ]);
    await page.click('.mm-ribbon-tab:has-text("Export")');
    expect(await page.$$eval('.mm-tb-group', (g) => g.map((x) => x.getAttribute('aria-label')))).toEqual([
      'Vault',
      'Export',
    ]);
    await page.click('button[data-label="Export"]');
    await page.waitForSelector('.mm-export-menu');
    await page.screenshot({ path: join(shots, 'toolbar-large-export.png') });
  });

  it('standard with labels on, light theme, at a narrow desktop width: the toolbar wraps instead of clipping', async () => {
    const page = await open('density=standard&labels=1&theme=light', 820);
    await page.screenshot({ path: join(shots, 'toolbar-standard-labels-light-820.png') });
    expect(await page.$eval('button[data-label="Undo"] .mm-tb-label', (l) => l.textContent)).toBe('Undo');
    expect(await page.$('.mm-tb-group-label')).toBeNull();
    const right = await page.$eval('.mm-toolbar', (el) => el.scrollWidth - el.clientWidth);
    expect(right).toBeLessThanOrEqual(0);
  });

  it.each(['lean', 'standard', 'large'])('%s at phone width: no toolbar and no status bar', async (density) => {
    const page = await open(`density=${density}`, 390, 760);
    await page.screenshot({ path: join(shots, `toolbar-${density}-phone.png`) });
    expect(await page.$('.mm-toolbar')).toBeNull();
    expect(await page.$('.mm-statusbar')).toBeNull();
    // The shortcuts card spans the phone's width less 8 px each side.
    await page.mouse.click(300, 600);
    await page.keyboard.press('F1');
    const card = (await (await page.waitForSelector('.mm-shortcuts-panel')).boundingBox())!;
    expect([Math.round(card.x), Math.round(card.width)]).toEqual([8, 374]);
  });
});
