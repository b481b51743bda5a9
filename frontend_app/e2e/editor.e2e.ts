import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { mindmapsApi } from '../src/api';
import { decryptTitle } from '../src/crypto';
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
import { afterPageTimer, launchBrowser } from './harness/browser';
import { startService, type RunningService } from './harness/service';
import { seedStorage, signedInState, storedState, type StoredItem } from './fixtures/signedIn';

let service: RunningService;
/** Set CBN_E2E_SHOTS to a folder to keep pictures of the page for a look. */
const shot = (page: Page, name: string) =>
  process.env.CBN_E2E_SHOTS ? page.screenshot({ path: `${process.env.CBN_E2E_SHOTS}/${name}.png` }) : Promise.resolve();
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

/** A signed-in tab whose keys are gone, as after a reload: the page asks for the passphrase. */
async function signedInPage(autosaveMode?: string): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ serviceWorkers: 'block', viewport: { width: 1280, height: 800 } });
  const stored: StoredItem[] = [signedInState(account)];
  if (autosaveMode) stored.push(storedState(THEME_STORE_KEY, { autosaveMode }));
  await seedStorage(context, stored);
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  return { context, page };
}

async function unlock(page: Page): Promise<void> {
  await page.getByPlaceholder('Enter your passphrase').fill(account.password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.locator('.mm-root').waitFor();
}

async function openVault(page: Page, id: string): Promise<void> {
  await page.goto(`${service.origin}/vaults/${id}`);
  await unlock(page);
}

/** Renames a node in place: double-click, type, Enter. */
async function editNode(page: Page, nodeId: string, text: string): Promise<void> {
  await page.locator(`g[data-node="${nodeId}"]`).first().dblclick();
  const field = page.locator('textarea.mm-edit-textarea');
  await field.waitFor();
  // The canvas focuses the field and puts the caret at the end a moment later.
  await page.waitForFunction(() => document.activeElement?.classList.contains('mm-edit-textarea'));
  await afterPageTimer(page, 100);
  await field.fill(text);
  expect(await field.inputValue()).toBe(text);
  await field.press('Enter');
}

const nodeText = (page: Page, nodeId: string) => page.locator(`g[data-node="${nodeId}"]`).first().textContent();

const tree = () =>
  mapDocument({
    id: 'root',
    text: 'Road trip',
    children: [
      { id: 'n1', text: 'Route', children: [] },
      { id: 'n2', text: 'Packing', children: [], side: 'left' },
    ],
  });

describe('editor page in the browser', () => {
  it('opens a vault, saves an edit by itself, and opens it decrypted after a reload', async () => {
    const id = await createVault(account.keys, 'Summer trip', tree());
    const { context, page } = await signedInPage();
    try {
      await openVault(page, id);
      expect(await page.locator('.mm-title-input').inputValue()).toBe('Summer trip');
      expect(await page.locator('.mm-version-label').textContent()).toBe('v1');
      expect(await nodeText(page, 'n1')).toContain('Route');

      await editNode(page, 'n1', 'Coastal route');
      await mapSaved(page);
      expect(await page.locator('.mm-version-label').textContent()).toBe('v2');
      await shot(page, 'editor-page');

      // What the service holds opens with the account's keys and carries the edit.
      const stored = await storedDocument(account.keys, id);
      expect(stored.document.root.children[0]?.text).toBe('Coastal route');

      await page.reload();
      await unlock(page);
      expect(await nodeText(page, 'n1')).toContain('Coastal route');
    } finally {
      await context.close();
    }
  });

  it('lists saved versions, loads an older one and deletes one after the confirmation', async () => {
    const id = await createVault(account.keys, 'Versions', tree());
    const { context, page } = await signedInPage();
    try {
      await openVault(page, id);
      for (const text of ['Second', 'Third', 'Fourth']) {
        await editNode(page, 'n1', text);
        await mapSaved(page);
        await page.locator('.mm-save-status__ok').waitFor({ state: 'detached' });
      }
      await page.getByTitle('Version history').click();
      const rows = page.locator('.mm-version-item');
      await page.locator('.mm-version-footer', { hasText: '4 kept versions' }).waitFor();
      await shot(page, 'editor-history');
      expect(await rows.locator('.mm-version-num').allTextContents()).toEqual(['v4', 'v3', 'v2', 'v1']);

      // Load v2 ("Second") into the editor.
      await rows.nth(2).getByRole('button', { name: 'Load' }).click();
      await page.locator('.mm-save-status__ok', { hasText: 'Loaded version from ' }).waitFor();
      expect(await nodeText(page, 'n1')).toBe('Second');
      expect(await page.locator('.mm-version-panel').count()).toBe(0);
      expect(await page.locator('.mm-version-label').textContent()).toBe('v4');

      // Delete v1 behind the confirmation.
      await page.getByTitle('Version history').click();
      await page.locator('.mm-version-footer').waitFor();
      await rows
        .nth(3)
        .getByRole('button', { name: /Delete this version permanently/ })
        .click();
      const dialog = page.getByRole('dialog', { name: 'Delete saved version' });
      await shot(page, 'editor-confirm');
      await dialog.getByRole('button', { name: 'Delete version' }).click();
      await page.locator('.mm-version-footer', { hasText: '3 kept · 4 total saved' }).waitFor();
      expect(await dialog.count()).toBe(0);
      expect((await mindmapsApi.listVersions(id)).map((v) => v.version_number)).toEqual([4, 3, 2]);
    } finally {
      await context.close();
    }
  });

  it('keeps a vault openable when a save loses its upload, and asks before the unsaved edit is left', async () => {
    const id = await createVault(account.keys, 'Cut off', tree());
    const { context, page } = await signedInPage();
    try {
      await openVault(page, id);
      await page.route('**/api/mindmaps/*/upload', (route) => route.abort('connectionreset'));
      await editNode(page, 'n2', 'Never stored');
      await page.locator('.mm-save-status__error').waitFor();
      expect(await page.locator('.mm-save-btn').getAttribute('class')).toContain('mm-save-btn--dirty');
      await shot(page, 'editor-save-failed');

      // The edit is still unsaved: leaving asks first.
      const asked = new Promise<string>((ok) =>
        page.once('dialog', (d) => {
          ok(d.type());
          void d.accept();
        }),
      );
      await page.reload();
      expect(await asked).toBe('beforeunload');
      await page.unroute('**/api/mindmaps/*/upload');

      // The record now carries key material for content that never arrived; the vault still opens.
      await unlock(page);
      expect(await nodeText(page, 'n2')).toContain('Packing');
      expect(await page.locator('.mm-save-status__error').count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it('shows content that is not a map with an error and never saves over it by itself', async () => {
    const id = await createVault(account.keys, 'A board', { version: 'board', cards: [{ id: 'c1' }] });
    const { context, page } = await signedInPage();
    try {
      await openVault(page, id);
      await page.locator('.mm-save-status__error', { hasText: 'cannot read as a map' }).waitFor();
      await shot(page, 'editor-unreadable');
      await editNode(page, 'root', 'Oops');
      await afterPageTimer(page, 2500);
      expect((await mindmapsApi.listVersions(id)).length).toBe(1);
      expect((await storedDocument(account.keys, id)).fallback).toBe(true);
    } finally {
      await context.close();
    }
  });

  it('saves only on request in "never" mode, asks before a version load throws edits away, and renames', async () => {
    const id = await createVault(account.keys, 'Careful', tree());
    const { context, page } = await signedInPage('never');
    try {
      await openVault(page, id);
      await editNode(page, 'n1', 'Kept by hand');
      await afterPageTimer(page, 2000);
      expect((await mindmapsApi.listVersions(id)).length).toBe(1);
      await page.locator('.mm-save-btn').click();
      await mapSaved(page);
      expect((await mindmapsApi.listVersions(id)).length).toBe(2);

      await editNode(page, 'n1', 'Not saved yet');
      await page.getByTitle('Version history').click();
      await page.locator('.mm-version-footer').waitFor();
      await page.locator('.mm-version-item').nth(1).getByRole('button', { name: 'Load' }).click();
      const ask = page.getByRole('dialog', { name: 'Discard unsaved changes?' });
      await ask.getByRole('button', { name: 'Keep editing' }).click();
      expect(await nodeText(page, 'n1')).toContain('Not saved yet');

      await page.locator('.mm-version-item').nth(1).getByRole('button', { name: 'Load' }).click();
      await ask.getByRole('button', { name: 'Load version' }).click();
      await page.locator('.mm-save-status__ok', { hasText: 'Loaded version from ' }).waitFor();
      expect(await nodeText(page, 'n1')).toContain('Route');

      // Rename stores the title alone, trimmed.
      await page.locator('.mm-title-input').fill('  Careful plans ');
      await page.getByRole('button', { name: 'Rename' }).click();
      await page.locator('.mm-save-status__ok', { hasText: 'Renamed' }).waitFor();
      expect(await page.getByRole('button', { name: 'Rename' }).count()).toBe(0);
      const record = await mindmapsApi.get(id);
      expect(await decryptTitle(record.title_encrypted, account.keys.masterKey)).toBe('Careful plans');
      expect((await mindmapsApi.listVersions(id)).length).toBe(2);
    } finally {
      await context.close();
    }
  });
});
