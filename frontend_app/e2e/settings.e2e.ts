import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { authApi, setServerUrl } from '../src/api';
import { registerAccount } from '../src/account/auth/accountRoads';
import { THEME_STORE_KEY } from '../src/shell';
import { uniqueName } from './contract/material';
import {
  builtApp,
  createVault,
  mapDocument,
  registerEditorAccount,
  type EditorAccount,
} from './fixtures/editorAccount';
import { launchBrowser } from './harness/browser';
import { startService, type RunningService } from './harness/service';
import { seedStorage, signedInState, storedState, type StoredItem } from './fixtures/signedIn';

let service: RunningService;
let browser: Browser;
let account: EditorAccount;
let vaultId: string;
/** Set CBN_E2E_SHOTS to a folder to keep pictures of the dialog for a look. */
const shot = (page: Page, name: string) =>
  process.env.CBN_E2E_SHOTS ? page.screenshot({ path: `${process.env.CBN_E2E_SHOTS}/${name}.png` }) : Promise.resolve();

interface Login {
  username: string;
  password: string;
  accessToken: string;
  refreshToken: string;
}

beforeAll(async () => {
  [service, browser] = await Promise.all([startService({ web: builtApp() }), launchBrowser()]);
  account = await registerEditorAccount(service.origin);
  vaultId = await createVault(
    account.keys,
    'Settings',
    mapDocument({ id: 'root', text: 'Road trip', children: [{ id: 'n1', text: 'Route', children: [] }] }),
  );
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

async function signedIn(
  theme: 'dark' | 'light',
  width = 1280,
  height = 860,
  who: Login = account,
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ serviceWorkers: 'block', viewport: { width, height } });
  const stored: StoredItem[] = [
    signedInState(who),
    storedState(THEME_STORE_KEY, { mode: theme, autosaveMode: 'never' }),
  ];
  await seedStorage(context, stored);
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  return { context, page };
}

async function unlock(page: Page, password = account.password): Promise<void> {
  await page.getByPlaceholder('Enter your passphrase').fill(password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
}

async function openSettings(page: Page, who: Login = account): Promise<void> {
  await page.goto(`${service.origin}/vaults`);
  await unlock(page, who.password);
  await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
  // The lobby's gear, not the card of the vault this suite calls "Settings".
  await page.getByTestId('open-settings').click();
  await page.getByRole('dialog', { name: 'Settings' }).waitFor();
}

async function openEditor(page: Page): Promise<void> {
  await page.goto(`${service.origin}/vaults/${vaultId}`);
  await unlock(page);
  await page.locator('g[data-node="root"]').first().waitFor();
}

const accent = (page: Page) =>
  page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim());
const lightTheme = (page: Page) => page.evaluate(() => document.documentElement.classList.contains('light'));

/** What the editor shows of the device settings: theme, accent, density and the key scheme's rename. */
async function expectEditorFollows(page: Page): Promise<void> {
  expect(await lightTheme(page)).toBe(true);
  expect(await accent(page)).toBe('#ec4899');
  await page.locator('.mm-root[data-density="large"][data-toolbar-labels="true"]').waitFor();
  await page.locator('.mm-tb-label', { hasText: 'Undo' }).first().waitFor();
  await page.locator('.mm-statusbar').waitFor();
  // The shortcuts panel lists the Mac scheme's keys: rename is no longer F2.
  await page.locator('g[data-node="n1"]').first().click();
  await page.keyboard.press('F1');
  const rename = page.locator('.mm-shortcuts-panel .mm-shortcut-row', { hasText: 'Rename' }).locator('kbd');
  await rename.waitFor();
  expect(await rename.textContent()).not.toContain('F2');
  expect(await rename.textContent()).toMatch(/Enter|Return|↩/);
  await page.keyboard.press('Escape');
}

describe('settings hub', () => {
  it('keeps theme, accent, density and keyboard scheme across a reload, and the editor follows', async () => {
    const { context, page } = await signedIn('dark');
    try {
      await openSettings(page);
      await page.getByText('Signed in as').waitFor();
      await page.getByRole('button', { name: 'Appearance' }).click();
      await page.getByRole('button', { name: 'Switch to light' }).click();
      await expect.poll(() => lightTheme(page)).toBe(true);
      await page.getByRole('button', { name: '#ec4899' }).click();
      await expect.poll(() => accent(page)).toBe('#ec4899');
      await page.getByRole('button', { name: 'Interface' }).click();
      await page.getByRole('button', { name: /^Mac/ }).click();
      await page.getByRole('button', { name: /^Large/ }).click();
      await expect.poll(() => page.getByRole('button', { name: /^Large/ }).getAttribute('aria-pressed')).toBe('true');

      await openEditor(page);
      await expectEditorFollows(page);
      await page.reload();
      await unlock(page);
      await page.locator('g[data-node="root"]').first().waitFor();
      await expectEditorFollows(page);

      // The dialog reads the same choices back from the editor's settings button.
      await page.locator('.mm-toolbar button[data-label="Settings"]').click();
      await page.getByRole('dialog', { name: 'Settings' }).waitFor();
      await page.getByRole('button', { name: 'Interface' }).click();
      expect(await page.getByRole('button', { name: /^Mac/ }).getAttribute('aria-pressed')).toBe('true');
      expect(await page.getByRole('button', { name: /^Large/ }).getAttribute('aria-pressed')).toBe('true');
    } finally {
      await context.close();
    }
  });

  it('opens above the editor panels that were open when its button was pressed', async () => {
    const { context, page } = await signedIn('dark');
    try {
      await openEditor(page);
      await page.locator('.mm-toolbar button[data-label="History"]').click();
      await page.locator('.mm-version-panel--overlay').waitFor();
      await page.locator('.mm-toolbar button[data-label="Settings"]').click();
      await page.getByRole('dialog', { name: 'Settings' }).waitFor();
      await page.getByRole('button', { name: 'Appearance' }).click();
      // The theme switch sits at the dialog's right edge, where the history panel is.
      const toggle = page.getByRole('button', { name: 'Switch to light' });
      const box = (await toggle.boundingBox())!;
      const onTop = await page.evaluate(
        ({ x, y }) => document.elementFromPoint(x, y)?.closest('[role="dialog"]')?.getAttribute('aria-label') ?? null,
        { x: box.x + box.width / 2, y: box.y + box.height / 2 },
      );
      expect(onTop).toBe('Settings');
    } finally {
      await context.close();
    }
  });

  it('saves synced defaults that a second browser reads', async () => {
    const first = await signedIn('light');
    await openSettings(first.page);
    await first.page.getByRole('button', { name: 'Appearance' }).click();
    await first.page.getByLabel('Locale').fill('de-AT');
    await first.page.getByLabel('Date format').selectOption('us');
    await first.page.getByLabel('Share expiry days').fill('500');
    const save = first.page
      .locator('.cbn-settings-section', { hasText: 'Synced defaults' })
      .getByRole('button', { name: 'Save' });
    const patched = first.page.waitForRequest((r) => r.url().endsWith('/api/auth/settings') && r.method() === 'PATCH');
    const answered = first.page.waitForResponse(
      (r) => r.url().endsWith('/api/auth/settings') && r.request().method() === 'PATCH',
    );
    await save.click();
    const sent = (await patched).postDataJSON() as Record<string, unknown>;
    expect(sent).not.toHaveProperty('user_labels_json');
    expect(sent).toMatchObject({ locale: 'de-AT', date_format: 'us', default_share_expiry_days: 500 });
    expect((await answered).status()).toBe(200);
    await first.context.close();

    const second = await signedIn('light', 390, 844);
    try {
      await openSettings(second.page);
      await second.page.getByRole('button', { name: 'Appearance' }).click();
      await expect.poll(() => second.page.getByLabel('Locale').inputValue()).toBe('de-AT');
      expect(await second.page.getByLabel('Date format').inputValue()).toBe('us');
      expect(await second.page.getByLabel('Share expiry days').inputValue()).toBe('500');
    } finally {
      await second.context.close();
    }
  });

  it('pictures of the appearance and interface tabs in both themes, on a desktop and a phone', async () => {
    for (const theme of ['dark', 'light'] as const) {
      for (const [width, height] of [
        [1280, 860],
        [390, 844],
      ] as const) {
        const { context, page } = await signedIn(theme, width, height);
        try {
          await openSettings(page);
          await page.getByRole('button', { name: 'Appearance' }).click();
          await page.getByText('Synced defaults').waitFor();
          await page.getByLabel('Locale').waitFor();
          await shot(page, `settings-appearance-${theme}-${width}`);
          await page.getByLabel('Locale').scrollIntoViewIfNeeded();
          await shot(page, `settings-synced-${theme}-${width}`);
          await page.getByRole('button', { name: 'Interface' }).click();
          await page.getByText('Keyboard layout').waitFor();
          await shot(page, `settings-interface-${theme}-${width}`);
          // Nothing of the dialog spills past the window's width.
          const overflow = await page.evaluate(() => {
            const dialog = document.querySelector('[role="dialog"][aria-label="Settings"]');
            return dialog ? dialog.scrollWidth - dialog.clientWidth : -1;
          });
          expect(overflow).toBe(0);
        } finally {
          await context.close();
        }
      }
    }
  });

  it('deletes the account after the name and the password are typed; signing in again fails', async () => {
    setServerUrl(service.origin);
    const username = uniqueName('leaver');
    const password = 'leaving for good, thanks';
    const opened = await registerAccount(username, password, '');
    const leaver: Login = {
      username,
      password,
      accessToken: opened.tokens.access_token,
      refreshToken: opened.tokens.refresh_token,
    };
    const { context, page } = await signedIn('dark', 1280, 860, leaver);
    try {
      await openSettings(page, leaver);
      const remove = page.getByRole('button', { name: 'Delete cloud account' });
      await page.getByPlaceholder(username).fill(username);
      expect(await remove.isDisabled()).toBe(true);
      await page.getByLabel('Your password').fill('not my password');
      await remove.click();
      await page.getByText('The password is not correct').waitFor();
      await shot(page, 'settings-delete-refused');

      await page.getByLabel('Your password').fill(password);
      const deleted = page.waitForResponse(
        (r) => r.url().endsWith('/api/auth/profile') && r.request().method() === 'DELETE',
      );
      await remove.click();
      expect((await deleted).status()).toBe(204);
      await page.waitForURL(/\/login/);

      await page.getByPlaceholder('your_username').fill(username);
      await page.getByPlaceholder('••••••••••••').fill(password);
      await page.getByRole('button', { name: 'Sign in', exact: true }).click();
      await page.getByText('Invalid username or password').waitFor();
      expect(page.url()).toContain('/login');
    } finally {
      await context.close();
    }
    await expect(authApi.login({ username, auth_token: 'x'.repeat(64) })).rejects.toMatchObject({ status: 401 });
  });
});
