// Publishing against the real service: the owner publishes a map with one
// file through the Publish tab's road; a reader with no session opens the
// public page, the embed page in another site's frame, and the file.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { readFile } from 'node:fs/promises';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { attachmentsApi, publicationApi } from '../src/api';
import { serviceAttachmentClient, uploadAttachment } from '../src/vault/attachments';
import type { MapNode } from '../src/map';
import { publishMap, servicePublishDeps } from '../src/sharing/publishing';
import { AUTH_STORE_KEY } from '../src/shell';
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
let framer: Server;
let framerOrigin = '';
const shots = process.env.CBN_E2E_SHOTS;

beforeAll(async () => {
  [service, browser] = await Promise.all([startService({ web: builtApp() }), launchBrowser()]);
  account = await registerEditorAccount(service.origin);
  framer = createServer((req, res) => {
    const id = new URL(req.url ?? '/', 'http://x').searchParams.get('id') ?? '';
    res.setHeader('Content-Type', 'text/html');
    res.end(`<!doctype html><iframe id="map" src="${service.origin}/embed/${id}" width="800" height="600"></iframe>`);
  });
  await new Promise<void>((ok) => framer.listen(0, '127.0.0.1', ok));
  framerOrigin = `http://127.0.0.1:${(framer.address() as AddressInfo).port}`;
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await new Promise((ok) => framer?.close(ok));
});

const node = (id: string, text: string, children: MapNode[] = []): MapNode =>
  ({ id, text, children, collapsed: false }) as MapNode;

describe('a published map', () => {
  it('is readable without a session, downloads its file, frames only as embed, and goes with unpublishing', async () => {
    const tree = mapDocument(
      node('root', 'Launch plan', [node('a', 'Budget', [node('a1', 'Q1'), node('a2', 'Q2')]), node('b', 'Team')]),
    );
    tree.root.children[1]!.link = { type: 'vault', id: 'other', label: 'Private title' };
    const vaultId = await createVault(account.keys, 'Launch plan', tree);
    const fileBytes = new TextEncoder().encode('budget figures\n');
    await uploadAttachment(serviceAttachmentClient, account.keys.masterKey, {
      vaultId,
      name: 'budget.txt',
      contentType: 'text/plain',
      bytes: fileBytes,
      nodeId: 'a',
      meta: { duskfold_role: 'primary' },
    });
    const done = await publishMap(servicePublishDeps(account.keys.masterKey), {
      vaultId,
      document: tree,
      titleField: 'Launch plan',
      savedTitle: null,
      attachments: await attachmentsApi.listAttachments(vaultId),
      form: { includeAttachments: true, brandingMode: 'cobaltnest' },
      wasPublished: false,
    });
    expect(done).toBe('Map published');
    const record = await publicationApi.get(vaultId);
    expect(record.attachment_count).toBe(1);
    const publishId = record.public_url.split('/p/')[1] as string;

    // A reader: a fresh context, no session, no stored anything.
    const reader = await browser.newContext({
      acceptDownloads: true,
      colorScheme: 'dark',
      viewport: { width: 1200, height: 900 },
    });
    const page = await reader.newPage();
    await page.goto(`${service.origin}/p/${publishId}`);
    await page.getByRole('heading', { name: 'Launch plan' }).waitFor();
    await page.locator('[data-node-id="a2"]').waitFor();
    expect(await page.locator('[data-node-id]').count()).toBe(5);
    expect(await page.content()).not.toContain('Private title');
    await page.getByText('Made with Cobaltnest').waitFor();
    const files = page.getByTestId('public-files');
    await files.getByText('budget.txt').waitFor();
    expect(await files.getByRole('heading').textContent()).toBe('Files (1)');
    if (shots) await page.screenshot({ path: `${shots}/public-page-dark.png` });
    await page.getByRole('button', { name: 'Switch to light mode' }).click();
    await page.getByRole('button', { name: 'Switch to dark mode' }).waitFor();
    if (shots) await page.screenshot({ path: `${shots}/public-page-light.png` });

    // Folding a branch hides its children; the viewer never edits anything.
    await page.locator('[data-node-id="a"] .cbn-viewer-toggle').click();
    await page.locator('[data-node-id="a2"]').waitFor({ state: 'detached' });

    const downloaded = page.waitForEvent('download');
    await files.getByRole('link').click();
    const download = await downloaded;
    expect(await readFile((await download.path()) as string, 'utf8')).toBe('budget figures\n');
    const fileUrl = download.url();

    // The embed page in another site's frame.
    const framed = await reader.newPage();
    await framed.goto(`${framerOrigin}/?id=${encodeURIComponent(publishId)}`);
    const frame = framed.frameLocator('#map');
    await frame.locator('[data-node-id="a1"]').waitFor();
    expect(await frame.getByRole('heading', { name: 'Launch plan' }).count()).toBe(0);
    if (shots) await framed.screenshot({ path: `${shots}/embed-framed.png` });
    // The public page itself refuses to be framed.
    const pageHeaders = (await reader.request.get(`${service.origin}/p/${publishId}`)).headers();
    expect(pageHeaders['content-security-policy']).toContain("frame-ancestors 'none'");

    await publicationApi.unpublish(vaultId);
    await page.reload();
    await page.getByTestId('public-unavailable').waitFor();
    await page.getByText('This map is not published, or the link is no longer valid.').waitFor();
    if (shots) await page.screenshot({ path: `${shots}/unavailable-light.png` });
    expect((await reader.request.get(fileUrl)).status()).toBe(404);
    await reader.close();
  });

  it('is published from the vault dialog of the editor, after the consent is ticked', async () => {
    const vaultId = await createVault(
      account.keys,
      'Dialog plan',
      mapDocument(node('root', 'Dialog plan', [node('a', 'Step one')])),
    );
    const owner = await browser.newContext({ serviceWorkers: 'block', viewport: { width: 1280, height: 860 } });
    const auth = JSON.stringify({
      state: { accessToken: account.accessToken, refreshToken: account.refreshToken, username: account.username },
      version: 0,
    });
    await owner.addInitScript(
      ([key, value]) => {
        if (!localStorage.getItem(key)) localStorage.setItem(key, value);
      },
      [AUTH_STORE_KEY, auth] as const,
    );
    const page = await owner.newPage();
    page.on('pageerror', (error) => console.error('page error:', error.message));
    await page.goto(`${service.origin}/vaults/${vaultId}`);
    await page.getByPlaceholder('Enter your passphrase').fill(account.password);
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await page.locator('.mm-root').waitFor();
    await page
      .locator('.mm-canvas-wrap svg')
      .first()
      .click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('F7');
    const dialog = page.getByRole('dialog', { name: 'Vault files' });
    await dialog.waitFor();
    await dialog.getByRole('tab', { name: 'Publish' }).click();
    const publish = dialog.getByRole('button', { name: 'Publish', exact: true });
    expect(await publish.isDisabled()).toBe(true);
    await dialog.getByRole('checkbox', { name: /I understand this map/ }).check();
    await publish.click();
    await expect
      .poll(async () => (await publicationApi.get(vaultId).catch(() => null))?.status ?? 'none')
      .toBe('available');
    const record = await publicationApi.get(vaultId);
    await dialog.getByRole('button', { name: /^Republish/ }).waitFor();
    await owner.close();

    const reader = await browser.newContext();
    const readerPage = await reader.newPage();
    await readerPage.goto(record.public_url.replace(/^https?:\/\/[^/]+/, service.origin));
    await readerPage.locator('[data-node-id="a"]').waitFor();
    await reader.close();
  });

  it('says unavailable for a malformed address instead of a blank page', async () => {
    const reader = await browser.newContext({ colorScheme: 'dark' });
    const page = await reader.newPage();
    await page.goto(`${service.origin}/p/%E0`);
    await page.getByRole('heading', { name: 'Map unavailable' }).waitFor();
    if (shots) await page.screenshot({ path: `${shots}/unavailable-dark.png` });
    await reader.close();
  });
});
