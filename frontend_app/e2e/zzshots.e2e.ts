import { readFile } from 'node:fs/promises';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import type { MapNode } from '../src/map';
import { AUTH_STORE_KEY } from '../src/shell';
import {
  builtApp,
  createVault,
  mapDocument,
  registerEditorAccount,
  storedDocument,
  type EditorAccount,
} from './fixtures/editorAccount';
import { launchBrowser } from './harness/browser';
import { startService, type RunningService } from './harness/service';

let service: RunningService;
let browser: Browser;
let account: EditorAccount;

beforeAll(async () => {
  [service, browser] = await Promise.all([startService({ web: builtApp() }), launchBrowser()]);
  account = await registerEditorAccount(service.origin);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

declare global {
  interface Window {
    __opened?: string[];
  }
}

async function unlock(page: Page): Promise<void> {
  await page.getByPlaceholder('Enter your passphrase').fill(account.password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.locator('.mm-root').waitFor({ timeout: 30_000 });
}

async function openVault(id: string): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    serviceWorkers: 'block',
    viewport: { width: 1280, height: 800 },
    acceptDownloads: true,
  });
  const auth = JSON.stringify({
    state: { accessToken: account.accessToken, refreshToken: account.refreshToken, username: account.username },
    version: 0,
  });
  await context.addInitScript(
    ([key, value]) => {
      if (!localStorage.getItem(key)) localStorage.setItem(key, value);
      // Outside links are recorded, not opened.
      window.__opened = [];
      window.open = ((url?: string | URL) => {
        window.__opened!.push(String(url));
        return null;
      }) as typeof window.open;
    },
    [AUTH_STORE_KEY, auth] as const,
  );
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`${service.origin}/vaults/${id}`);
  await unlock(page);
  return { context, page };
}

const tree = (notes: string): MapNode => ({
  id: 'root',
  text: 'Plans',
  children: [{ id: 'n1', text: 'Trip', notes, children: [] }],
});

async function openNotesOf(page: Page, nodeId: string): Promise<void> {
  await page.locator(`g[data-node="${nodeId}"]`).first().click();
  await page.click('button[data-label="Notes"]');
  await page.locator('.mm-notes-modal .cm-content').waitFor();
}

/** The map's autosave has stored the latest change. */
async function mapSaved(page: Page): Promise<void> {
  await page.locator('.mm-save-status__ok', { hasText: 'Saved' }).waitFor({ timeout: 30_000 });
}

async function storedNote(id: string): Promise<string | undefined> {
  const { document } = await storedDocument(account.keys, id);
  return (document.root.children[0] as MapNode).notes;
}

const NOTE = [
  '# Trip to Lisbon',
  '',
  'Book the **train** early and read *the guide*. Use `code` here.',
  '',
  '- [x] passport',
  '- [ ] visa',
  '[ ] bare task',
  '',
  '> Travel light.',
  '',
  '1. first',
  '2. second',
  '',
  'See [the map](https://example.com) and ![remote](https://example.com/p.png)',
  '',
  '```',
  '[ ] literal in code',
  '```',
].join('\n');

describe('shots', () => {
  it.each([
    ['dark', 1280, 800],
    ['light', 1280, 800],
    ['dark', 390, 844],
    ['light', 390, 844],
  ])('%s %i', async (theme, width, height) => {
    const root: MapNode = { id: 'root', text: 'Plans', children: [{ id: 'n1', text: 'Trip', notes: NOTE, tags: ['travel', 'urgent'], children: [] }] };
    const id = await createVault(account.keys, 'Shots', mapDocument(root));
    const context = await browser.newContext({ serviceWorkers: 'block', viewport: { width, height } });
    const auth = JSON.stringify({ state: { accessToken: account.accessToken, refreshToken: account.refreshToken, username: account.username }, version: 0 });
    await context.addInitScript(([key, value, t]) => {
      localStorage.setItem(key, value);
      localStorage.setItem('cobaltnest-theme', JSON.stringify({ state: { mode: t }, version: 0 }));
    }, [AUTH_STORE_KEY, auth, theme] as const);
    const page = await context.newPage();
    await page.goto(`${service.origin}/vaults/${id}`);
    await unlock(page);
    await page.locator('g[data-node="n1"]').first().click();
    if (width > 800) await page.click('button[data-label="Notes"]');
    else await page.keyboard.press('F3');
    await page.locator('.mm-notes-modal .cm-content').waitFor();
    await page.keyboard.press('Control+Home');
    await page.getByRole('button', { name: 'Details' }).click();
    await page.screenshot({ path: `/tmp/notes-shots/${theme}-${width}-write.png` });
    await page.getByRole('button', { name: 'Read', exact: true }).click();
    await page.screenshot({ path: `/tmp/notes-shots/${theme}-${width}-read.png` });
    await page.click('.mm-notes-close');
    if (width > 800) {
      const box = (await page.locator('g[data-node="n1"]').first().boundingBox())!;
      await page.mouse.move(box.x + 10, box.y + box.height / 2);
      await page.locator('.mm-note-hover').waitFor();
      await page.screenshot({ path: `/tmp/notes-shots/${theme}-${width}-hover.png` });
    }
    await context.close();
  });
});
