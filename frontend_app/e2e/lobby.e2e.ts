import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { mindmapsApi } from '../src/api';
import { decryptTitle, encryptTitle, textToBytes } from '../src/crypto';
import type { MapNode } from '../src/map';
import { THEME_STORE_KEY } from '../src/shell';
import { countVaultContent, renderVaultPreviewSvg, uploadVaultPreviews } from '../src/vault/meta';
import { attachmentsApi } from '../src/api';
import {
  builtApp,
  createVault,
  mapDocument,
  mapSaved,
  registerEditorAccount,
  type EditorAccount,
} from './fixtures/editorAccount';
import { launchBrowser } from './harness/browser';
import { startService, type RunningService } from './harness/service';
import { seedStorage, signedInState, storedState, type StoredItem } from './fixtures/signedIn';

let service: RunningService;
let browser: Browser;
/**
 * Set CBN_E2E_SHOTS to a folder to keep pictures of the page for a look. The
 * browser draws no card off the screen (content-visibility), so the picture is
 * taken in a window as tall as the page. A card not drawn at this width yet
 * holds the height it had at another: the first tall window draws them all,
 * and the second is as tall as they are.
 */
async function shot(page: Page, name: string): Promise<void> {
  const dir = process.env.CBN_E2E_SHOTS;
  const viewport = page.viewportSize();
  if (!dir || !viewport) return;
  const tallWindow = async () => {
    const height = await page.evaluate(() => document.documentElement.scrollHeight);
    await page.setViewportSize({ width: viewport.width, height: Math.max(height, viewport.height) });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  };
  await tallWindow();
  await page.setViewportSize(viewport);
  await tallWindow();
  await page.screenshot({ path: `${dir}/${name}.png`, fullPage: true });
  await page.setViewportSize(viewport);
}

beforeAll(async () => {
  [service, browser] = await Promise.all([startService({ web: builtApp() }), launchBrowser()]);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

interface PageOptions {
  width?: number;
  height?: number;
  theme?: 'dark' | 'light';
  autosaveMode?: 'never';
}

/** A tab signed in as the account, without keys: the lobby asks for the passphrase. */
async function signedInPage(
  account: EditorAccount,
  options: PageOptions = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    serviceWorkers: 'block',
    viewport: { width: options.width ?? 1280, height: options.height ?? 860 },
  });
  const stored: StoredItem[] = [signedInState(account)];
  if (options.theme || options.autosaveMode)
    stored.push(storedState(THEME_STORE_KEY, { mode: options.theme, autosaveMode: options.autosaveMode }));
  await seedStorage(context, stored);
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  return { context, page };
}

async function openLobby(page: Page, account: EditorAccount): Promise<void> {
  await page.goto(`${service.origin}/vaults`);
  await page.getByPlaceholder('Enter your passphrase').fill(account.password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.getByPlaceholder('Enter your passphrase').waitFor({ state: 'detached' });
  await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
  await page.locator('.cbn-lobby__loading').waitFor({ state: 'detached' });
}

const card = (page: Page, title: string) =>
  page.locator('.cbn-vault-card', { has: page.getByRole('button', { name: title, exact: true }) });

/** Waits until every picture on the page has finished loading, those below the fold included. */
async function picturesLoaded(page: Page): Promise<void> {
  // Cards drawn after the first look come with lazy pictures too; one below
  // the fold would never load, so each look makes the newcomers eager.
  await page.waitForFunction(() =>
    [...document.images].every((img) => {
      img.loading = 'eager';
      return img.complete && img.naturalWidth > 0;
    }),
  );
}

async function titlesOnService(account: EditorAccount): Promise<string[]> {
  const list = await mindmapsApi.list();
  return Promise.all(list.map((v) => decryptTitle(v.title_encrypted, account.keys.masterKey)));
}

function sampleTree(title: string, seed: number): MapNode {
  const branch = (id: string, text: string, kids: string[], extra: Partial<MapNode> = {}): MapNode => ({
    id,
    text,
    children: kids.map((k, i) => ({ id: `${id}-${i}`, text: k, children: [] })),
    ...extra,
  });
  const palette = ['#0ea5e9', '#10b981', '#f59e0b', '#ec4899', null];
  return {
    id: 'root',
    text: title,
    children: [
      branch('a', 'Research', ['Sources', 'Interviews'], { color: palette[seed % 5] ?? null, icons: ['star'] }),
      branch('b', 'Plan', ['Budget', 'Timeline', 'Risks'], { progress: 50 }),
      branch('c', 'Notes', seed % 2 ? ['Open questions'] : [], { notes: 'Keep this short', side: 'left' }),
      branch('d', 'Done', [], { progress: 100, tags: ['q3'], side: 'left' }),
    ],
  };
}

/** Stores lobby pictures for a vault from Node, sealed as the editor seals them (as SVG: no canvas here). */
async function storePreviews(account: EditorAccount, id: string, root: MapNode): Promise<void> {
  const document = { root, image_sizes: { S: 64, M: 128, L: 256 } };
  await uploadVaultPreviews(id, document, account.keys, {
    api: attachmentsApi,
    render: async (doc, theme) => ({
      bytes: textToBytes(renderVaultPreviewSvg(doc, theme, 640, 360)) as Uint8Array<ArrayBuffer>,
      contentType: 'image/svg+xml',
      stats: countVaultContent(doc.root),
    }),
  });
}

describe('the vault lobby against the service', () => {
  it('creates a map, shows its saved picture, renames it, keeps the view over a reload and deletes it', async () => {
    const account = await registerEditorAccount(service.origin);
    // Saved on request only: an autosave between the keys on a slow machine would store pictures of its own.
    const { context, page } = await signedInPage(account, { autosaveMode: 'never' });
    try {
      await openLobby(page, account);
      await page.getByText('No vaults yet.').waitFor();
      await shot(page, 'lobby-empty');

      await page.getByRole('button', { name: 'New', exact: true }).click();
      await page.getByRole('menuitem', { name: /Mind map/ }).click();
      await page.getByPlaceholder('Vault name...').fill('  Trip plan ');
      await page.getByRole('button', { name: 'Create', exact: true }).click();
      await page.locator('g[data-node="root"]').first().waitFor();
      expect(await page.locator('.mm-title-input').inputValue()).toBe('Trip plan');

      await page.locator('g[data-node="root"]').first().click();
      await page.keyboard.press('Tab');
      await page.waitForFunction(() => document.activeElement?.classList.contains('mm-edit-textarea'));
      await page.keyboard.type('Fuel');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.activeElement?.classList.contains('mm-edit-textarea'));
      await page.keyboard.type('Snacks');
      await page.keyboard.press('Enter');

      // The editor stores one picture per theme after the save; both completions are seen here.
      let completions = 0;
      const bothPictures = new Promise<void>((resolve) => {
        page.on('response', (response) => {
          if (/\/attachments\/[^/]+\/complete$/.test(response.url()) && response.ok() && (completions += 1) === 2)
            resolve();
        });
      });
      await page.keyboard.press('Control+s');
      await mapSaved(page);
      await bothPictures;

      await page.getByTitle('Back to vaults').click();
      const trip = card(page, 'Trip plan');
      await trip.waitFor();
      const picture = trip.getByRole('img', { name: 'Preview of Trip plan' });
      await picture.waitFor();
      await picturesLoaded(page);
      expect(await trip.locator('.cbn-preview-panel__head').textContent()).toContain('3 nodes');
      await shot(page, 'lobby-one-map');

      await trip.getByRole('button', { name: 'Rename vault' }).click();
      const field = page.getByRole('textbox', { name: 'Vault name' });
      await field.fill('Road trip');
      await field.press('Enter');
      await card(page, 'Road trip').waitFor();
      expect(await titlesOnService(account)).toEqual(['Road trip']);

      await page.getByRole('button', { name: 'Table view' }).click();
      await page.locator('.cbn-vault-table').waitFor();
      await page.reload();
      await page.getByPlaceholder('Enter your passphrase').fill(account.password);
      await page.getByRole('button', { name: 'Unlock', exact: true }).click();
      await page.locator('.cbn-vault-table .cbn-vault-row', { hasText: 'Road trip' }).waitFor();

      await page.getByRole('button', { name: 'Delete vault' }).click();
      const dialog = page.getByRole('dialog', { name: 'Delete vault' });
      await dialog.getByText('Permanently delete "Road trip"').waitFor();
      await dialog.getByRole('button', { name: 'Delete vault' }).click();
      await page.getByText('No vaults yet.').waitFor();
      expect(await mindmapsApi.list()).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('imports the same Markdown file twice into two maps', async () => {
    const account = await registerEditorAccount(service.origin);
    const { context, page } = await signedInPage(account);
    try {
      await openLobby(page, account);
      const file = {
        name: 'notes.MD',
        mimeType: 'text/markdown',
        buffer: Buffer.from('# Launch\n\n- Design\n  - Logo\n- Build\n> ship it\n'),
      };
      for (let round = 1; round <= 2; round += 1) {
        await page.getByRole('button', { name: 'Import', exact: true }).click();
        const chooser = page.waitForEvent('filechooser');
        await page.getByRole('menuitem', { name: /Markdown/ }).click();
        await (await chooser).setFiles(file);
        await page.locator('g[data-node="root"]').first().waitFor();
        expect(await page.locator('.mm-title-input').inputValue()).toBe('notes');
        await page.getByTitle('Back to vaults').click();
        await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
        await page.locator('.cbn-lobby__loading').waitFor({ state: 'detached' });
        await page.waitForFunction((n) => document.querySelectorAll('.cbn-vault-card').length === n, round);
      }
      expect(await titlesOnService(account)).toEqual(['notes', 'notes']);
    } finally {
      await context.close();
    }
  });

  it('says in one short line why a file cannot be imported, and keeps only the latest failure', async () => {
    const account = await registerEditorAccount(service.origin);
    const { context, page } = await signedInPage(account);
    try {
      await openLobby(page, account);
      const pick = async (menuItem: RegExp, file: { name: string; mimeType: string; buffer: Buffer }) => {
        await page.getByRole('button', { name: 'Import', exact: true }).click();
        const chooser = page.waitForEvent('filechooser');
        await page.getByRole('menuitem', { name: menuItem }).click();
        await (await chooser).setFiles(file);
      };
      const corrupt = '<map version="1.0.1"><node TEXT="a"></map>';
      await pick(/FreeMind/, { name: 'broken.mm', mimeType: 'application/xml', buffer: Buffer.from(corrupt) });
      const alert = page.getByRole('alert');
      await alert.filter({ hasText: '.mm import failed' }).waitFor();
      const text = (await alert.textContent()) ?? '';
      expect(text).toMatch(/^\.mm import failed: Invalid \.mm file: .*line 1.*$/);
      expect(text).not.toMatch(/This page contains|Below is a rendering/);

      await pick(/WiseMapping/, { name: 'broken.wxml', mimeType: 'application/xml', buffer: Buffer.from('<map>') });
      await alert.filter({ hasText: 'WiseMapping import failed' }).waitFor();
      expect(await alert.count()).toBe(1);

      // A file holding an element of its own named like the parser's error element is read.
      const own = '<map version="1.0.1"><node TEXT="Kept"><parsererror/><node TEXT="child"/></node></map>';
      await pick(/FreeMind/, { name: 'own.mm', mimeType: 'application/xml', buffer: Buffer.from(own) });
      await page.locator('g[data-node="root"]').first().waitFor();
      expect(await page.locator('.mm-title-input').inputValue()).toBe('own');
    } finally {
      await context.close();
    }
  });

  it('shows ten vaults in a grid, at phone width and in the light theme', async () => {
    const account = await registerEditorAccount(service.origin);
    const names = [
      'Quarterly roadmap',
      'Kitchen renovation',
      'Thesis outline',
      'Garden plan',
      'Conference talk',
      'Reading list',
      'Product launch',
      'Family trip',
      'Hiring pipeline',
      'Home budget',
    ];
    for (const [i, name] of names.entries()) {
      const root = sampleTree(name, i);
      const id = await createVault(account.keys, name, mapDocument(root));
      if (i % 4 !== 3) await storePreviews(account, id, root);
      if (i === 1) {
        await mindmapsApi.updateMeta(id, {
          vault_color: '#0EA5E9',
          vault_labels: ['home', 'money'],
          vault_note_encrypted: await encryptTitle('Quotes due in May', account.keys.masterKey),
        });
      }
      if (i === 2) await mindmapsApi.updateMeta(id, { vault_color: '#10B981', vault_labels: ['study'] });
    }

    const desktop = await signedInPage(account);
    try {
      await openLobby(desktop.page, account);
      await desktop.page.waitForFunction(() => document.querySelectorAll('.cbn-vault-card').length === 10);
      await desktop.page.locator('.cbn-preview__img').nth(6).waitFor();
      await picturesLoaded(desktop.page);
      await shot(desktop.page, 'lobby-ten-dark');
      await desktop.page.getByRole('button', { name: 'Table view' }).click();
      await picturesLoaded(desktop.page);
      await shot(desktop.page, 'lobby-ten-table');
      // The search looks at labels and notes too.
      await desktop.page.getByRole('searchbox').fill('quotes');
      await desktop.page.getByText('1 of 10 vaults').waitFor();
    } finally {
      await desktop.context.close();
    }

    const phone = await signedInPage(account, { width: 390, height: 844 });
    try {
      await openLobby(phone.page, account);
      await phone.page.waitForFunction(() => document.querySelectorAll('.cbn-vault-card--compact').length === 10);
      // A phone shows the compact grid whatever view is stored, and no view toggle.
      expect(await phone.page.getByRole('button', { name: 'Grid view' }).count()).toBe(0);
      expect(await phone.page.locator('.cbn-vault-table').count()).toBe(0);
      await picturesLoaded(phone.page);
      const overflow = await phone.page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      expect(overflow).toBeLessThanOrEqual(0);
      await phone.page.getByRole('button', { name: 'Vault actions' }).first().click();
      await phone.page.getByRole('menuitem', { name: 'Version history' }).waitFor();
      await shot(phone.page, 'lobby-phone');
    } finally {
      await phone.context.close();
    }

    const light = await signedInPage(account, { theme: 'light' });
    try {
      await openLobby(light.page, account);
      await light.page.locator('.cbn-preview__img').nth(6).waitFor();
      await picturesLoaded(light.page);
      await shot(light.page, 'lobby-ten-light');
      await light.page.setViewportSize({ width: 390, height: 844 });
      await light.page.waitForFunction(() => document.querySelectorAll('.cbn-vault-card--compact').length === 10);
      await picturesLoaded(light.page);
      await shot(light.page, 'lobby-phone-light');
    } finally {
      await light.context.close();
    }
    // Ten vaults sealed one by one and three unlocks take a while on a busy machine.
  }, 240_000);
});
