// The editor keys on the real editor page: a signed-in account, a map vault
// on the service, the built app.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { mindmapsApi } from '../src/api';
import { THEME_STORE_KEY } from '../src/shell';
import {
  builtApp,
  createVault,
  mapDocument,
  mapSaved,
  registerEditorAccount,
  storedDocument,
  type EditorAccount,
} from './fixtures/editorAccount';
import { launchBrowser, toastShown } from './harness/browser';
import { startService, type RunningService } from './harness/service';
import { seedStorage, signedInState, storedState, type StoredItem } from './fixtures/signedIn';

let service: RunningService;
let browser: Browser;
let account: EditorAccount;
/** Set CBN_E2E_SHOTS to a folder to keep pictures of the page for a look. */
const shot = (page: Page, name: string) =>
  process.env.CBN_E2E_SHOTS ? page.screenshot({ path: `${process.env.CBN_E2E_SHOTS}/${name}.png` }) : Promise.resolve();

beforeAll(async () => {
  [service, browser] = await Promise.all([startService({ web: builtApp() }), launchBrowser()]);
  account = await registerEditorAccount(service.origin);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

const tree = () =>
  mapDocument({
    id: 'root',
    text: 'Road trip',
    children: [
      { id: 'n1', text: 'Route', children: [] },
      { id: 'n2', text: 'Packing', children: [], side: 'left' },
    ],
  });

/** The editor with autosave off, so every save below is one a key asked for. */
async function openEditor(id: string): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ serviceWorkers: 'block', viewport: { width: 1280, height: 800 } });
  const stored: StoredItem[] = [signedInState(account), storedState(THEME_STORE_KEY, { autosaveMode: 'never' })];
  await seedStorage(context, stored);
  const page = await context.newPage();
  await page.goto(`${service.origin}/vaults/${id}`);
  await page.getByPlaceholder('Enter your passphrase').fill(account.password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.locator('g[data-node="root"]').first().waitFor();
  return { context, page };
}

const nodeCount = (page: Page) => page.locator('g[data-node]').count();
const versions = async (id: string) => (await mindmapsApi.listVersions(id)).length;

describe('editor keys on the editor page', () => {
  it('Tab, Enter and F2 edit the map from the canvas; Ctrl+S saves with its toast', async () => {
    const id = await createVault(account.keys, 'Keys', tree());
    const { context, page } = await openEditor(id);
    try {
      const start = await nodeCount(page);
      await page.locator('g[data-node="n1"]').first().click();
      await page.keyboard.press('Tab');
      await page.waitForFunction(() => document.activeElement?.classList.contains('mm-edit-textarea'));
      await page.keyboard.type('Fuel');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.activeElement?.classList.contains('mm-edit-textarea'));
      await page.keyboard.type('Snacks');
      await page.keyboard.press('Enter');
      expect(await nodeCount(page)).toBe(start + 2);
      await page.keyboard.press('F2');
      await page.waitForFunction(() => document.activeElement?.classList.contains('mm-edit-textarea'));
      await page.keyboard.press('Escape');

      await page.keyboard.press('Control+s');
      await toastShown(page, 'Save');
      await page.keyboard.press('F1');
      await page.locator('.mm-shortcuts-panel').waitFor();
      await shot(page, 'editor-keys-saved');
      await mapSaved(page);
      const saved = await storedDocument(account.keys, id);
      const route = saved.document.root.children.find((c: { id: string }) => c.id === 'n1');
      expect(route?.children.map((c: { text: string }) => c.text)).toEqual(['Fuel', 'Snacks']);

      // Alt+Left, shown for "Back to lobby", goes there.
      await page.locator('.mm-shortcuts-panel', { hasText: 'Alt+←' }).waitFor();
      await page.keyboard.press('Escape');
      await page.keyboard.press('Alt+ArrowLeft');
      await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
      expect(new URL(page.url()).pathname).toBe('/vaults');
    } finally {
      await context.close();
    }
  });

  it('keys in the title field and on a focused button stay theirs; Ctrl+S in the title saves silently', async () => {
    const id = await createVault(account.keys, 'Focus', tree());
    const { context, page } = await openEditor(id);
    try {
      const start = await nodeCount(page);
      await page.locator('.mm-title-input').click();
      await page.keyboard.press('End');
      await page.keyboard.type(' c');
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => document.activeElement?.tagName)).toBe('BUTTON');
      await page.locator('.mm-toolbar button[data-label="Zoom in"]').focus();
      await page.keyboard.press('Enter');
      expect(await nodeCount(page)).toBe(start);
      expect(await page.locator('.mm-shortcut-toast').count()).toBe(0);

      // A node edit so the save stores something; then Ctrl+S from the title field.
      await page.locator('g[data-node="n2"]').first().click();
      await page.keyboard.press('Delete');
      expect(await nodeCount(page)).toBe(start - 1);
      const before = await versions(id);
      await page.locator('.mm-title-input').click();
      await page.keyboard.press('Control+s');
      await mapSaved(page);
      expect(await versions(id)).toBe(before + 1);
      // The Delete toast may still be up; no save toast joined it.
      expect(await page.locator('.mm-shortcut-toast', { hasText: 'Save' }).count()).toBe(0);
      expect(await page.locator('.mm-title-input').inputValue()).toBe('Focus c');
    } finally {
      await context.close();
    }
  });

  it('with the version history open the map takes no keys', async () => {
    const id = await createVault(account.keys, 'History open', tree());
    const { context, page } = await openEditor(id);
    try {
      await page.locator('g[data-node="n1"]').first().click();
      await page.getByTitle('Version history').click();
      await page.locator('.mm-version-footer').waitFor();
      const start = await nodeCount(page);
      await page.mouse.click(640, 700);
      for (const key of ['Delete', 'Tab', 'Enter']) await page.keyboard.press(key);
      expect(await nodeCount(page)).toBe(start);
    } finally {
      await context.close();
    }
  });
});
