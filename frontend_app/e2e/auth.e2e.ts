import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser } from './harness/browser';
import { startService, type RunningService } from './harness/service';
import { distDir } from './shellHelpers';

// The app and its API on one loopback origin, as the hosted service serves them.
let service: RunningService;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const USERNAME = `ada_${Date.now().toString(36)}`;
const PASSWORD = 'correct horse battery staple';

beforeAll(async () => {
  service = await startService({ web: distDir });
  browser = await launchBrowser();
  context = await browser.newContext({ serviceWorkers: 'block' });
  page = await context.newPage();
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

const unlockHeading = () => page.getByRole('heading', { name: 'Unlock Vault' });

/** Waits for the lobby after a reload: either the unlock form or nothing in the way. */
async function reloadLobby(): Promise<'prompted' | 'unlocked'> {
  await page.reload();
  await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
  await page.waitForFunction(() => !document.querySelector('.cbn-unlock-overlay [role="status"]'));
  return (await unlockHeading().isVisible()) ? 'prompted' : 'unlocked';
}

async function apiAs<T>(path: string, method = 'GET'): Promise<{ status: number; body: T }> {
  return page.evaluate(
    async ({ path, method }) => {
      const token = JSON.parse(localStorage.getItem('cobaltnest-auth') ?? '{}').state?.accessToken;
      const res = await fetch(`/api${path}`, { method, headers: { Authorization: `Bearer ${token}` } });
      return { status: res.status, body: res.status === 204 ? null : await res.json() };
    },
    { path, method },
  );
}

describe('sign-in, registration and unlock against the service', () => {
  it('registers and lands in the lobby with the welcome notice', async () => {
    await page.goto(`${service.origin}/register`);
    await page.getByLabel('Username').fill(`  ${USERNAME} `);
    await page.getByPlaceholder('min. 12 characters').fill(PASSWORD);
    await page.getByPlaceholder('••••••••••••').fill(PASSWORD);
    await page.getByRole('checkbox').check();
    await page.getByRole('button', { name: 'Create account' }).click();
    await page.waitForURL(`${service.origin}/vaults`);
    await page.getByText('Welcome — your vault is ready.').waitFor();
    expect(await unlockHeading().count()).toBe(0);
  });

  it('signs out, refuses a wrong password with the service message, and signs in', async () => {
    await page.getByRole('button', { name: 'Log out' }).click();
    await page.waitForURL(`${service.origin}/login`);

    await page.getByLabel('Username').fill(USERNAME);
    await page.getByPlaceholder('••••••••••••').fill('not the password at all');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await expect(page.getByRole('alert').textContent()).resolves.toBe('Invalid username or password');
    expect(new URL(page.url()).pathname).toBe('/login');

    await page.getByPlaceholder('••••••••••••').fill(PASSWORD);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.waitForURL(`${service.origin}/vaults`);
    await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
    expect(await page.getByText('Welcome — your vault is ready.').count()).toBe(0);
    expect(await unlockHeading().count()).toBe(0);
  });

  it('after a reload asks for the passphrase, and remembers this browser when asked', async () => {
    expect(await reloadLobby()).toBe('prompted');
    await page.getByPlaceholder('Enter your passphrase').fill('wrong passphrase');
    await page.getByRole('button', { name: 'Unlock' }).click();
    await expect(page.getByRole('alert').textContent()).resolves.toBe('Wrong passphrase');

    await page.getByPlaceholder('Enter your passphrase').fill(PASSWORD);
    await page.getByRole('checkbox', { name: /Remember this device/ }).check();
    await page.getByRole('button', { name: 'Unlock' }).click();
    await unlockHeading().waitFor({ state: 'detached' });

    const methods = await apiAs<{ id: string; kind: string; label: string }[]>('/auth/unlock-methods');
    expect(methods.body).toEqual([expect.objectContaining({ kind: 'device', label: 'Chrome on Linux' })]);

    expect(await reloadLobby()).toBe('unlocked');
  });

  it('once this browser is forgotten, a reload asks for the passphrase again', async () => {
    const methods = await apiAs<{ id: string }[]>('/auth/unlock-methods');
    const revoked = await apiAs(`/auth/unlock-methods/${encodeURIComponent(methods.body[0]!.id)}`, 'DELETE');
    expect(revoked.status).toBe(204);
    await page.evaluate(
      () =>
        new Promise<void>((resolve, reject) => {
          const request = indexedDB.deleteDatabase('cobaltnest-device');
          request.onsuccess = () => resolve();
          request.onerror = () => reject(request.error);
        }),
    );
    expect((await apiAs<unknown[]>('/auth/unlock-methods')).body).toEqual([]);

    expect(await reloadLobby()).toBe('prompted');
    await page.getByPlaceholder('Enter your passphrase').fill(PASSWORD);
    await page.getByRole('button', { name: 'Unlock' }).click();
    await unlockHeading().waitFor({ state: 'detached' });
  });

  it('a method revoked from another device leaves the prompt, without a message, and keeps the record', async () => {
    expect(await reloadLobby()).toBe('prompted');
    await page.getByPlaceholder('Enter your passphrase').fill(PASSWORD);
    await page.getByRole('checkbox', { name: /Remember this device/ }).check();
    await page.getByRole('button', { name: 'Unlock' }).click();
    await unlockHeading().waitFor({ state: 'detached' });

    const [method] = (await apiAs<{ id: string }[]>('/auth/unlock-methods')).body;
    expect((await apiAs(`/auth/unlock-methods/${encodeURIComponent(method!.id)}`, 'DELETE')).status).toBe(204);

    expect(await reloadLobby()).toBe('prompted');
    expect(await page.getByRole('alert').count()).toBe(0);
    const kept = await page.evaluate(
      () =>
        new Promise<number>((resolve, reject) => {
          const open = indexedDB.open('cobaltnest-device', 1);
          open.onerror = () => reject(open.error);
          open.onsuccess = () => {
            const count = open.result.transaction('keys', 'readonly').objectStore('keys').count();
            count.onsuccess = () => {
              open.result.close();
              resolve(count.result);
            };
          };
        }),
    );
    expect(kept).toBe(1);
  });
});
