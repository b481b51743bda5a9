// Single sign-on in the browser road, for real: the service signs the user
// in through the test OpenID provider, the new account finishes setting up,
// makes a map, and a later sign-in through the provider finds it again.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser } from './harness/browser';
import { startIdentityProvider, type RunningIdentityProvider } from './harness/identityProvider';
import { startService, type RunningService } from './harness/service';
import { distDir } from './shellHelpers';

let provider: RunningIdentityProvider;
let service: RunningService;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const SUBJECT = `ada-${Date.now().toString(36)}`;
const USERNAME = `ada_sso_${Date.now().toString(36)}`;
const PASSPHRASE = 'federated passphrase 42';
const NEW_PASSPHRASE = 'a newer federated passphrase';

beforeAll(async () => {
  provider = await startIdentityProvider();
  service = await startService({ web: distDir, env: provider.serviceEnv('Test ID') });
  browser = await launchBrowser();
  context = await browser.newContext({ serviceWorkers: 'block' });
  page = await context.newPage();
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await provider?.stop();
});

/** From the sign-in page through the provider's form, back to the app. */
async function signInThroughProvider(): Promise<void> {
  await page.goto(`${service.origin}/login`);
  await page.getByRole('link', { name: 'Continue with Test ID' }).click();
  await page.waitForURL((url) => url.origin === provider.origin && url.pathname === '/authorize');
  await page.getByLabel('Account').fill(SUBJECT);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

describe('single sign-on through the test provider', () => {
  it('signs a new user in, finishes setting up and lands in the lobby with keys', async () => {
    await signInThroughProvider();
    await page.waitForURL(`${service.origin}/sso/finish`);
    await page.getByRole('heading', { name: 'Finish setting up' }).waitFor();
    // The callback's tokens never stay in the address bar or the history.
    expect(page.url()).not.toContain('access_token');

    await page.getByLabel('Username').fill(USERNAME);
    await page.getByPlaceholder('at least 12 characters').fill(PASSPHRASE);
    await page.getByPlaceholder('type it again').fill(PASSPHRASE);
    await page.getByRole('button', { name: 'Finish', exact: true }).click();
    await page.waitForURL(`${service.origin}/vaults`);
    await page.getByText('Welcome — your vault is ready.').waitFor();
    expect(await page.getByRole('heading', { name: 'Unlock Vault' }).count()).toBe(0);
  });

  it('creates a map in the new account', async () => {
    await page.getByRole('button', { name: 'New', exact: true }).click();
    await page.getByRole('menuitem', { name: /Mind map/ }).click();
    await page.getByPlaceholder('Vault name...').fill('Federated plans');
    await page.getByRole('button', { name: 'Create', exact: true }).click();
    await page.locator('g[data-node="root"]').first().waitFor();
    expect(await page.locator('.mm-title-input').inputValue()).toBe('Federated plans');
  });

  it('signs out, signs in again through the provider and unlocks the map with the passphrase', async () => {
    // Back to the lobby inside the app, so the session keeps its keys.
    await page.goBack();
    await page.waitForURL(`${service.origin}/vaults`);
    await page.getByRole('button', { name: 'Log out' }).click();
    await page.waitForURL(`${service.origin}/login`);

    await signInThroughProvider();
    await page.waitForURL(`${service.origin}/vaults`);
    // A returning federated user has tokens but no keys yet.
    await page.getByRole('heading', { name: 'Unlock Vault' }).waitFor();
    await page.getByPlaceholder('Enter your passphrase').fill(PASSPHRASE);
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await page.getByRole('button', { name: 'Federated plans', exact: true }).waitFor();
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('cobaltnest-auth') ?? '{}'));
    expect(stored.state?.username).toBe(USERNAME);
  });

  it('changes the vault passphrase after the recent provider sign-in, and the new one unlocks', async () => {
    await page.getByTestId('open-settings').click();
    const settings = page.getByRole('dialog', { name: 'Settings' });
    await settings.getByLabel('Current password').fill(PASSPHRASE);
    await settings.getByLabel(/^New password/).fill(NEW_PASSPHRASE);
    await settings.getByLabel('Repeat new password').fill(NEW_PASSPHRASE);
    const committed = page.waitForResponse((r) => r.url().endsWith('/api/auth/rotate-credentials'));
    await settings.getByRole('button', { name: 'Change password' }).click();
    expect((await committed).status()).toBe(200);
    await settings
      .getByText('Password changed. Titles, notes and attachment keys were all re-encrypted', { exact: false })
      .waitFor();
    expect(await settings.getByText('Current password is incorrect').count()).toBe(0);

    await page.reload();
    await page.getByRole('heading', { name: 'Unlock Vault' }).waitFor();
    await page.getByPlaceholder('Enter your passphrase').fill(NEW_PASSPHRASE);
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await page.getByRole('button', { name: 'Federated plans', exact: true }).waitFor();
  });

  it('deletes the account with the provider sign-in as proof, asking for no password', async () => {
    await page.getByTestId('open-settings').click();
    const settings = page.getByRole('dialog', { name: 'Settings' });
    await settings.getByText(/signs in with an identity provider/).waitFor();
    expect(await settings.getByLabel('Your password').count()).toBe(0);
    await settings.getByPlaceholder(USERNAME).fill(USERNAME);
    const deleted = page.waitForResponse(
      (r) => r.url().endsWith('/api/auth/profile') && r.request().method() === 'DELETE',
    );
    await settings.getByRole('button', { name: 'Delete cloud account' }).click();
    expect((await deleted).status()).toBe(204);
    await page.waitForURL(/\/login/);
  });

  it('refuses a callback that this browser did not start', async () => {
    const other = await context.newPage();
    try {
      await other.goto(`${service.origin}/auth/callback#access_token=a&refresh_token=b&state=${'f'.repeat(48)}`);
      await other.getByText('That sign-in was not started in this browser. Please try again.').waitFor();
      expect(new URL(other.url()).hash).toBe('');
    } finally {
      await other.close();
    }
  });
});
