import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { AUTH_STORE_KEY, THEME_STORE_KEY } from '../src/shell';
import { builtApp, registerEditorAccount, type EditorAccount } from './fixtures/editorAccount';
import { launchBrowser } from './harness/browser';
import { startService, type RunningService } from './harness/service';

let service: RunningService;
let browser: Browser;
let account: EditorAccount;
/** Set CBN_E2E_SHOTS to a folder to keep pictures of the dialog for a look. */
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

async function signedIn(
  theme: 'dark' | 'light',
  width = 1280,
  height = 860,
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ serviceWorkers: 'block', viewport: { width, height } });
  const stored: [string, string][] = [
    [
      AUTH_STORE_KEY,
      JSON.stringify({
        state: { accessToken: account.accessToken, refreshToken: account.refreshToken, username: account.username },
        version: 0,
      }),
    ],
    [THEME_STORE_KEY, JSON.stringify({ state: { mode: theme }, version: 0 })],
  ];
  await context.addInitScript((items) => {
    for (const [key, value] of items) if (!localStorage.getItem(key)) localStorage.setItem(key, value);
  }, stored);
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  return { context, page };
}

async function openSettings(page: Page): Promise<void> {
  await page.goto(`${service.origin}/vaults`);
  await page.getByPlaceholder('Enter your passphrase').fill(account.password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  await page.getByRole('dialog', { name: 'Settings' }).waitFor();
}

describe('settings hub', () => {
  it('keeps the accent and the keyboard scheme across a reload, and the editor follows', async () => {
    const { context, page } = await signedIn('dark');
    await openSettings(page);
    await page.getByText(`Signed in as`).waitFor();
    await shot(page, 'settings-account-dark');
    await page.getByRole('button', { name: 'Appearance' }).click();
    await page.getByRole('button', { name: '#ec4899' }).click();
    await expect
      .poll(() => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim()))
      .toBe('#ec4899');
    await shot(page, 'settings-appearance-dark');
    await page.getByRole('button', { name: 'Interface' }).click();
    await page.getByRole('button', { name: /^Mac/ }).click();
    await page.getByRole('button', { name: /^Large/ }).click();
    await shot(page, 'settings-interface-dark');
    await page.reload();
    await page.getByPlaceholder('Enter your passphrase').fill(account.password);
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('button', { name: 'Interface' }).click();
    await expect.poll(() => page.getByRole('button', { name: /^Mac/ }).getAttribute('aria-pressed')).toBe('true');
    await expect.poll(() => page.getByRole('button', { name: /^Large/ }).getAttribute('aria-pressed')).toBe('true');
    expect(
      await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim()),
    ).toBe('#ec4899');
    await context.close();
  });

  it('saves synced defaults that a second browser reads', async () => {
    const first = await signedIn('light');
    await openSettings(first.page);
    await first.page.getByRole('button', { name: 'Appearance' }).click();
    const locale = first.page.getByLabel('Locale');
    await locale.fill('de-AT');
    const save = first.page
      .locator('.cbn-settings-section', { hasText: 'Synced defaults' })
      .getByRole('button', { name: 'Save' });
    const patched = first.page.waitForResponse(
      (r) => r.url().endsWith('/api/auth/settings') && r.request().method() === 'PATCH',
    );
    await save.click();
    expect((await patched).status()).toBe(200);
    await shot(first.page, 'settings-appearance-light');
    await first.context.close();

    const second = await signedIn('light', 390, 844);
    await openSettings(second.page);
    await second.page.getByRole('button', { name: 'Appearance' }).click();
    await expect.poll(() => second.page.getByLabel('Locale').inputValue()).toBe('de-AT');
    await shot(second.page, 'settings-appearance-phone');
    await second.context.close();
  });
});
