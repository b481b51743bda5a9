import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import type { SyncStatus, OfflineVaultBackend } from '../src/vault/backends';
import { randomBytes } from 'node:crypto';
import { authToken, b64, registration, uniqueName, vaultKeys } from './contract/material';
import { launchBrowser } from './harness/browser';
import { startService } from './harness/service';
import { startFixtureServer } from './harness/fixtureServer';
import type { RunningServer } from './harness/staticServer';

declare global {
  interface Window {
    cbnVaults: {
      backend: OfflineVaultBackend;
      statuses: SyncStatus[];
      drainOnReconnect: boolean;
      signIn: (access: string, refresh: string, username: string) => void;
      unlock: (masterKey: number[]) => void;
      sealTitle: (text: string, masterKey: number[]) => Promise<string>;
      openTitle: (sealed: string, masterKey: number[]) => Promise<string>;
    };
  }
}

type Service = Awaited<ReturnType<typeof startService>>;

let service: Service;
let vite: RunningServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;
let offline = false;
let access = '';

async function call(path: string, init: RequestInit = {}): Promise<Response> {
  const headers = new Headers(init.headers);
  if (access) headers.set('Authorization', `Bearer ${access}`);
  if (typeof init.body === 'string') headers.set('Content-Type', 'application/json');
  const res = await fetch(`${service.origin}/api${path}`, { ...init, headers });
  if (!res.ok) throw new Error(`${init.method ?? 'GET'} ${path}: ${res.status} ${await res.text()}`);
  return res;
}

beforeAll(async () => {
  [service, vite, browser] = await Promise.all([startService(), startFixtureServer(), launchBrowser()]);
  context = await browser.newContext();
  // The page reaches the API on its own origin, as the installed app does; the
  // test forwards those requests to the service, and drops them while offline.
  await context.route(
    (url) => url.pathname.startsWith('/api/'),
    async (route) => {
      if (offline) return route.abort('internetdisconnected');
      const url = new URL(route.request().url());
      const response = await route.fetch({ url: service.origin + url.pathname + url.search });
      return route.fulfill({ response });
    },
  );
  page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`${vite.origin}/e2e/fixtures/vaults-offline.html`);
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
});

afterAll(async () => {
  await browser?.close();
  await vite?.close();
  await service?.stop();
});

async function setOffline(value: boolean) {
  offline = value;
  await context.setOffline(value);
}

/** A fresh account with one vault holding [1, 2, 3], signed in on the page. */
async function accountWithVault() {
  const username = uniqueName('ada');
  const token = authToken();
  await call('/auth/register', { method: 'POST', body: JSON.stringify(registration(username, token)) });
  const login = (await (
    await call('/auth/login', { method: 'POST', body: JSON.stringify({ username, auth_token: token }) })
  ).json()) as {
    access_token: string;
    refresh_token: string;
  };
  access = login.access_token;
  const { id } = (await (await call('/mindmaps', { method: 'POST', body: JSON.stringify(vaultKeys()) })).json()) as {
    id: string;
  };
  await call(`/mindmaps/${id}/upload`, {
    method: 'POST',
    body: new Uint8Array([1, 2, 3]),
    headers: { 'Content-Type': 'application/octet-stream' },
  });
  return { username, token, login, id };
}

/** What the service holds: the record's key material, the current content, and the key its latest version was stored with. */
async function serviceHolds(id: string) {
  const detail = (await (await call(`/mindmaps/${id}`)).json()) as { wrapped_dek: string };
  const content = Array.from(new Uint8Array(await (await call(`/mindmaps/${id}/blob`)).arrayBuffer()));
  const versions = (await (await call(`/mindmaps/${id}/versions`)).json()) as {
    is_latest: boolean;
    wrapped_dek: string;
  }[];
  return { record: detail.wrapped_dek, content, latest: versions.find((v) => v.is_latest)?.wrapped_dek };
}

describe('installed app offline road', () => {
  it('keeps an offline edit, drains it on reconnection, and the service holds record and content together', async () => {
    const { username, login, id } = await accountWithVault();

    // Open the vault once online, as the editor does, so it is cached.
    const opened = await page.evaluate(
      async ({ id, login, username }) => {
        window.cbnVaults.signIn(login.access_token, login.refresh_token, username);
        const b = window.cbnVaults.backend;
        await b.getVault(id);
        return Array.from(await b.downloadBlob(id));
      },
      { id, login, username },
    );
    expect(opened).toEqual([1, 2, 3]);

    await setOffline(true);
    const edited = vaultKeys();
    const whileOffline = await page.evaluate(
      async ({ id, edited }) => {
        const b = window.cbnVaults.backend;
        await b.updateVault(id, edited);
        await b.uploadBlob(id, new Uint8Array([7, 7, 7, 7]));
        return {
          onLine: navigator.onLine,
          pending: b.status.pendingCount,
          bytes: Array.from(await b.downloadBlob(id)),
          dek: (await b.getVault(id)).wrapped_dek,
        };
      },
      { id, edited },
    );
    expect(whileOffline).toEqual({ onLine: false, pending: 2, bytes: [7, 7, 7, 7], dek: edited.wrapped_dek });
    expect(Array.from(new Uint8Array(await (await call(`/mindmaps/${id}/blob`)).arrayBuffer()))).toEqual([1, 2, 3]);

    await setOffline(false);
    await page.waitForFunction(() => {
      const s = window.cbnVaults.backend.status;
      return s.state === 'idle' && s.pendingCount === 0 && s.lastSyncedAt !== null;
    });
    const states = await page.evaluate(() => window.cbnVaults.statuses.map((s) => s.state));
    expect(states).toContain('syncing');

    const detail = (await (await call(`/mindmaps/${id}`)).json()) as { wrapped_dek: string; eph_pq_ciphertext: string };
    expect(detail).toMatchObject({ wrapped_dek: edited.wrapped_dek, eph_pq_ciphertext: edited.eph_pq_ciphertext });
    expect(Array.from(new Uint8Array(await (await call(`/mindmaps/${id}/blob`)).arrayBuffer()))).toEqual([7, 7, 7, 7]);
    const versions = (await (await call(`/mindmaps/${id}/versions`)).json()) as {
      is_latest: boolean;
      wrapped_dek: string;
    }[];
    expect(versions.find((v) => v.is_latest)?.wrapped_dek).toBe(edited.wrapped_dek);
  });

  it('a save whose record half was made offline and whose bytes come after reconnecting reaches the service as one pair', async () => {
    const { username, login, id } = await accountWithVault();
    await page.evaluate(
      async ({ id, login, username }) => {
        window.cbnVaults.signIn(login.access_token, login.refresh_token, username);
        const b = window.cbnVaults.backend;
        await b.getVault(id);
        await b.downloadBlob(id);
      },
      { id, login, username },
    );

    await setOffline(true);
    const edited = vaultKeys();
    await page.evaluate(async ({ id, edited }) => window.cbnVaults.backend.updateVault(id, edited), { id, edited });
    // The save's upload wins the race with the drain that reconnection starts.
    await page.evaluate(() => (window.cbnVaults.drainOnReconnect = false));
    await setOffline(false);
    const after = await page.evaluate(
      async ({ id }) => {
        const b = window.cbnVaults.backend;
        await b.uploadBlob(id, new Uint8Array([5, 5]));
        await b.drainSyncQueue();
        window.cbnVaults.drainOnReconnect = true;
        return { onLine: navigator.onLine, pending: b.status.pendingCount };
      },
      { id },
    );

    expect(after).toEqual({ onLine: true, pending: 0 });
    expect(await serviceHolds(id)).toEqual({ record: edited.wrapped_dek, content: [5, 5], latest: edited.wrapped_dek });
  });

  it('changes kept offline before a password change elsewhere are held, never sent under the old key', async () => {
    const { username, token, login, id } = await accountWithVault();
    const oldKey = Array.from(randomBytes(32));
    const newKey = Array.from(randomBytes(32));
    const seal = (text: string, key: number[]) =>
      page.evaluate(([t, k]) => window.cbnVaults.sealTitle(t, k), [text, key] as const);
    await call(`/mindmaps/${id}/meta`, {
      method: 'PUT',
      body: JSON.stringify({ title_encrypted: await seal('Plan', oldKey) }),
    });
    await page.evaluate(
      async ({ id, login, username, oldKey }) => {
        window.cbnVaults.signIn(login.access_token, login.refresh_token, username);
        window.cbnVaults.unlock(oldKey);
        const b = window.cbnVaults.backend;
        await b.getVault(id);
        await b.downloadBlob(id);
      },
      { id, login, username, oldKey },
    );

    // Offline under the old password: a rename and a save.
    await setOffline(true);
    const renamed = await seal('Renamed offline', oldKey);
    const edited = { ...vaultKeys(), title_encrypted: renamed };
    await page.evaluate(
      async ({ id, renamed, edited }) => {
        const b = window.cbnVaults.backend;
        await b.updateMeta(id, { title_encrypted: renamed });
        await b.updateVault(id, edited);
        await b.uploadBlob(id, new Uint8Array([9, 9]));
      },
      { id, renamed, edited },
    );

    // Another device changes the password; this one signs in again with the new one.
    const newToken = authToken();
    const rotated = (await (
      await call('/auth/rotate-credentials', {
        method: 'POST',
        body: JSON.stringify({
          current_auth_token: token,
          new_auth_token: newToken,
          new_argon2_salt: b64(32),
          new_argon2_params: { m_cost: 65536, t_cost: 3, p_cost: 4 },
          new_classical_priv_encrypted: b64(60),
          new_pq_priv_encrypted: b64(2428),
          new_key_version: 2,
          updated_vaults: [{ id, title_encrypted: await seal('Plan', newKey), vault_note_encrypted: null }],
          updated_attachments: [],
        }),
      })
    ).json()) as { access_token: string; refresh_token: string };
    access = rotated.access_token;
    await page.evaluate(
      ({ rotated, username, newKey }) => {
        window.cbnVaults.signIn(rotated.access_token, rotated.refresh_token, username);
        window.cbnVaults.unlock(newKey);
      },
      { rotated, username, newKey },
    );
    // One drain, awaited here, instead of the one reconnection starts.
    await page.evaluate(() => (window.cbnVaults.drainOnReconnect = false));
    await setOffline(false);
    await page.evaluate(async () => {
      await window.cbnVaults.backend.drainSyncQueue();
      window.cbnVaults.drainOnReconnect = true;
    });

    const status = await page.evaluate(() => window.cbnVaults.backend.status);
    expect(status).toMatchObject({ state: 'error', pendingCount: 3, unsent: [{ vaultId: id, held: true }] });
    // The service keeps what the new password opens, and its content.
    const detail = (await (await call(`/mindmaps/${id}`)).json()) as { title_encrypted: string };
    expect(
      await page.evaluate(([t, k]) => window.cbnVaults.openTitle(t, k), [detail.title_encrypted, newKey] as const),
    ).toBe('Plan');
    expect(Array.from(new Uint8Array(await (await call(`/mindmaps/${id}/blob`)).arrayBuffer()))).toEqual([1, 2, 3]);
    // Opened on this device meanwhile: the title opens, and the kept bytes come with their key material.
    const reopened = await page.evaluate(async (id) => {
      const b = window.cbnVaults.backend;
      const v = await b.getVault(id);
      return { dek: v.wrapped_dek, bytes: Array.from(await b.downloadBlob(id)), sealed: v.title_encrypted };
    }, id);
    expect(reopened).toMatchObject({ dek: edited.wrapped_dek, bytes: [9, 9], sealed: detail.title_encrypted });

    await page.evaluate((id) => window.cbnVaults.backend.discardChanges(id), id);
    expect(await page.evaluate(() => window.cbnVaults.backend.status)).toMatchObject({
      state: 'idle',
      pendingCount: 0,
    });
  });
});
