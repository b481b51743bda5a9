// A password change against the real service: what was sealed before opens
// with the new password, the old one is refused, and this browser can be
// remembered again.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import {
  builtApp,
  createVault,
  mapDocument,
  registerEditorAccount,
  type EditorAccount,
} from './fixtures/editorAccount';
import { launchBrowser } from './harness/browser';
import { startService, type RunningService } from './harness/service';

let service: RunningService;
let browser: Browser;
let account: EditorAccount;
let vaultId: string;

const NEW_PASSWORD = 'a brand new passphrase 2';

beforeAll(async () => {
  [service, browser] = await Promise.all([startService({ web: builtApp() }), launchBrowser()]);
  account = await registerEditorAccount(service.origin);
  const doc = mapDocument({
    id: 'root',
    text: 'Trip',
    children: [
      { id: 'n1', text: 'Packing', children: [] },
      { id: 'n2', text: 'Photos', children: [] },
    ],
  });
  doc.view_state.selected_node_id = 'n1';
  vaultId = await createVault(account.keys, 'Trip plans', doc);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

const unlockHeading = (page: Page) => page.getByRole('heading', { name: 'Unlock Vault' });
const filesDialog = (page: Page) => page.getByRole('dialog', { name: 'Vault files' });

async function signIn(page: Page, password: string): Promise<void> {
  await page.goto(`${service.origin}/login`);
  await page.getByLabel('Username').fill(account.username);
  await page.getByPlaceholder('••••••••••••').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

/** Waits for the lobby after a reload: either the unlock form or nothing in the way. */
async function reloadLobby(page: Page): Promise<'prompted' | 'unlocked'> {
  await page.goto(`${service.origin}/vaults`);
  await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
  await page.waitForFunction(() => !document.querySelector('.cbn-unlock-overlay [role="status"]'));
  return (await unlockHeading(page).isVisible()) ? 'prompted' : 'unlocked';
}

async function apiAs<T>(page: Page, path: string, init: { method?: string; body?: unknown; token?: string } = {}) {
  return page.evaluate(
    async ({ path, init }) => {
      const token = init.token ?? JSON.parse(localStorage.getItem('cobaltnest-auth') ?? '{}').state?.accessToken;
      const res = await fetch(`/api${path}`, {
        method: init.method ?? 'GET',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: init.body === undefined ? undefined : JSON.stringify(init.body),
      });
      return { status: res.status, body: (res.status === 204 ? null : await res.json()) as T };
    },
    { path, init },
  );
}

async function pngBytes(page: Page, width: number, height: number, colour: string): Promise<number[]> {
  return page.evaluate(
    async ({ width, height, colour }) => {
      const canvas = new OffscreenCanvas(width, height);
      const ctx = canvas.getContext('2d')!;
      ctx.fillStyle = colour;
      ctx.fillRect(0, 0, width, height);
      const blob = await canvas.convertToBlob({ type: 'image/png' });
      return Array.from(new Uint8Array(await blob.arrayBuffer()));
    },
    { width, height, colour },
  );
}

async function openFiles(page: Page): Promise<void> {
  await page
    .locator('.mm-canvas-wrap svg')
    .first()
    .click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('F7');
  await filesDialog(page).waitFor();
}

/** Opens the file's preview and answers the picture's decoded width. */
async function previewWidth(page: Page, name: string): Promise<number> {
  await filesDialog(page).locator('tr.vf-row', { hasText: name }).getByRole('button', { name }).click();
  const picture = page.locator('.mm-attachment-preview-modal img');
  await picture.waitFor();
  const width = await picture.evaluate((img: HTMLImageElement) => img.decode().then(() => img.naturalWidth));
  await page.keyboard.press('Escape');
  return width;
}

describe('password change', () => {
  it('keeps the map, its file and its picture, refuses the old password and remembers the device again', async () => {
    const context = await browser.newContext({ serviceWorkers: 'block', viewport: { width: 1280, height: 860 } });
    const page = await context.newPage();
    page.on('pageerror', (error) => console.error('page error:', error.message));
    try {
      // Signed in, then remembered at the next unlock.
      await signIn(page, account.password);
      await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
      expect(await reloadLobby(page)).toBe('prompted');
      await page.getByPlaceholder('Enter your passphrase').fill(account.password);
      await page.getByRole('checkbox', { name: /Remember this device/ }).check();
      await page.getByRole('button', { name: 'Unlock', exact: true }).click();
      await unlockHeading(page).waitFor({ state: 'detached' });
      const before = await apiAs<{ id: string }[]>(page, '/auth/unlock-methods');
      expect(before.body).toHaveLength(1);

      // A picture on a node and a file in the vault, through the editor.
      await page.goto(`${service.origin}/vaults/${vaultId}`);
      await page.locator('.mm-root').waitFor();
      const red = await pngBytes(page, 300, 200, '#dc2626');
      await page.locator('g[data-node="n1"]').first().click();
      await page.evaluate(
        ({ bytes }) => {
          const data = new DataTransfer();
          data.items.add(new File([new Uint8Array(bytes)], 'clip.png', { type: 'image/png' }));
          document.body.dispatchEvent(
            new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }),
          );
        },
        { bytes: red },
      );
      await page.locator('g[data-node="n1"] image.mm-node-image').waitFor();
      await page.locator('.mm-save-status__ok', { hasText: 'Saved' }).waitFor();
      await openFiles(page);
      const beach = await pngBytes(page, 120, 80, '#2563eb');
      await filesDialog(page)
        .locator('input[data-chooser="vault-files"]')
        .setInputFiles([{ name: 'beach.png', mimeType: 'image/png', buffer: Buffer.from(beach) }]);
      await filesDialog(page).getByText('2 encrypted files').waitFor();
      expect(await previewWidth(page, 'beach.png')).toBe(120);

      // The change, from the settings hub.
      await page.goto(`${service.origin}/vaults`);
      await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
      await unlockHeading(page).waitFor({ state: 'detached' });
      await page.getByRole('button', { name: 'Settings', exact: true }).click();
      const settings = page.getByRole('dialog', { name: 'Settings' });
      await settings.getByLabel('Current password').fill(account.password);
      await settings.getByLabel('New password (min 12 characters)').fill(NEW_PASSWORD);
      await settings.getByLabel('Repeat new password').fill(NEW_PASSWORD);
      const committed = page.waitForResponse((r) => r.url().endsWith('/api/auth/rotate-credentials'));
      await settings.getByRole('button', { name: 'Change password' }).click();
      expect((await committed).status()).toBe(200);
      await settings
        .getByText(
          'Password changed. Titles, notes and attachment keys were all re-encrypted; other devices were signed out.',
        )
        .waitFor();
      // The service forgot the device; this one is offered again.
      expect((await apiAs<unknown[]>(page, '/auth/unlock-methods')).body).toEqual([]);
      await settings.getByRole('button', { name: 'Remember this device' }).click();
      await settings.getByText('This device is remembered again.').waitFor();
      expect((await apiAs<{ id: string }[]>(page, '/auth/unlock-methods')).body).toHaveLength(1);

      // The other session (the one that registered) is over.
      expect((await apiAs(page, '/mindmaps', { token: account.accessToken })).status).toBe(401);
      expect(
        (await apiAs(page, '/auth/refresh', { method: 'POST', body: { refresh_token: account.refreshToken } })).status,
      ).toBe(401);

      // Signed out, the old password is refused and the new one opens everything.
      await settings.getByRole('button', { name: 'Close', exact: true }).click();
      await settings.waitFor({ state: 'detached' });
      await page.getByRole('button', { name: 'Log out' }).click();
      await page.getByLabel('Username').waitFor();
      await signIn(page, account.password);
      await expect(page.getByRole('alert').textContent()).resolves.toBe('Invalid username or password');
      await signIn(page, NEW_PASSWORD);
      await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
      await page.getByText('Trip plans').first().waitFor();
      // The device remembered after the change unlocks by itself.
      expect(await reloadLobby(page)).toBe('unlocked');

      await page.goto(`${service.origin}/vaults/${vaultId}`);
      await page.locator('.mm-root').waitFor();
      const drawn = page.locator('g[data-node="n1"] image.mm-node-image');
      await drawn.waitFor();
      expect(await drawn.getAttribute('href')).toMatch(/^(data:image\/webp|blob:)/);
      await openFiles(page);
      expect(await previewWidth(page, 'beach.png')).toBe(120);
      expect(await previewWidth(page, 'clip.png')).toBe(300);
    } finally {
      await context.close();
    }
  });
});
