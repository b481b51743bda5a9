// The Share exports tab of the editor's vault dialog against the real
// service: the owner shares from the editor, a recipient with only the link
// and the passphrase opens and downloads a file, the owner revokes from the
// same tab and the link says so.
import { readFile } from 'node:fs/promises';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { attachmentsApi, mindmapsApi } from '../src/api';
import { serviceAttachmentClient, uploadAttachment } from '../src/vault/attachments';
import { base64ToBytes, encryptJsonDocument, unwrapDek } from '../src/crypto';
import type { MapNode } from '../src/map';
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
let owner: EditorAccount;

const PASSPHRASE = 'lantern-heron-gravel-7';
const HINT = 'light, bird, stones';

beforeAll(async () => {
  [service, browser] = await Promise.all([startService({ web: builtApp() }), launchBrowser()]);
  owner = await registerEditorAccount(service.origin);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

describe('the Share exports tab in the editor', () => {
  it('creates a share with passphrase, hint and a file, which a recipient opens until it is revoked', async () => {
    const placeholder = mapDocument({ id: 'root', text: 'Garden', children: [] } as unknown as MapNode);
    const vaultId = await createVault(owner.keys, 'Garden plan', placeholder);
    const seeds = new TextEncoder().encode('tomatoes, basil, beans\n');
    const file = await uploadAttachment(serviceAttachmentClient, owner.keys.masterKey, {
      vaultId,
      name: 'seeds.txt',
      contentType: 'text/plain',
      bytes: seeds,
      nodeId: 'a',
      meta: { duskfold_role: 'primary' },
    });
    const tree = mapDocument({
      id: 'root',
      text: 'Garden plan',
      children: [
        {
          id: 'a',
          text: `Seeds\n[Attachment: seeds.txt](attachment://${file.id})`,
          children: [],
          attachments: [
            { attachment_id: file.id, name: 'seeds.txt', content_type: 'text/plain', size_bytes: seeds.length },
          ],
        },
        { id: 'b', text: 'Beds', children: [] },
      ],
    } as unknown as MapNode);
    // The map names the file, so it is sealed again once the file has its id.
    const record = await mindmapsApi.get(vaultId);
    const dek = await unwrapDek(
      owner.keys.classicalPrivKey,
      owner.keys.pqPrivKey,
      base64ToBytes(record.eph_classical_public),
      base64ToBytes(record.eph_pq_ciphertext),
      base64ToBytes(record.wrapped_dek),
    );
    await mindmapsApi.uploadBlob(vaultId, await encryptJsonDocument(tree, dek));

    // The owner, in the editor.
    const ownerContext = await browser.newContext({ serviceWorkers: 'block', viewport: { width: 1280, height: 900 } });
    const auth = JSON.stringify({
      state: { accessToken: owner.accessToken, refreshToken: owner.refreshToken, username: owner.username },
      version: 0,
    });
    await ownerContext.addInitScript(
      ([key, value]) => {
        if (!localStorage.getItem(key)) localStorage.setItem(key, value);
      },
      [AUTH_STORE_KEY, auth] as const,
    );
    const page = await ownerContext.newPage();
    page.on('pageerror', (error) => console.error('page error:', error.message));
    await page.goto(`${service.origin}/vaults/${vaultId}`);
    await page.getByPlaceholder('Enter your passphrase').fill(owner.password);
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await page.locator('.mm-root').waitFor();
    await page
      .locator('.mm-canvas-wrap svg')
      .first()
      .click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('F7');
    const dialog = page.getByRole('dialog', { name: 'Vault files' });
    await dialog.waitFor();
    await dialog.getByRole('tab', { name: 'Share exports' }).click();
    const tab = dialog.getByTestId('share-tab');
    await tab.getByText('No encrypted shares created yet').waitFor();
    expect(await tab.getByRole('checkbox', { name: 'Include files' }).isChecked()).toBe(true);
    await tab.getByPlaceholder('At least 12 characters').fill(PASSPHRASE);
    await tab.getByPlaceholder('Repeat passphrase').fill(PASSPHRASE);
    await tab.getByPlaceholder('Hint shown to recipients').fill(HINT);
    await tab.getByRole('button', { name: 'Create encrypted share' }).click();
    await page.getByText('Encrypted share created').first().waitFor();
    const card = tab.getByTestId('share-card');
    await card.getByText(`Hint: ${HINT}`).waitFor();
    await card.hover();
    const link = (await card.getByRole('link', { name: 'Open' }).getAttribute('href')) as string;
    const [share] = await attachmentsApi.listShares(vaultId);
    expect(link).toBe(`${service.origin}/shared/${share!.id}`);
    expect(share).toMatchObject({ passphrase_hint: HINT, revoked: false });

    // The recipient: a fresh context with only the link and the passphrase.
    const recipientContext = await browser.newContext({
      acceptDownloads: true,
      viewport: { width: 1280, height: 900 },
    });
    const recipient = await recipientContext.newPage();
    await recipient.goto(link);
    await recipient.getByPlaceholder(`Hint: ${HINT}`).fill(PASSPHRASE);
    await recipient.getByRole('button', { name: 'Decrypt shared vault' }).click();
    const files = recipient.getByTestId('shared-files');
    await files.getByText('seeds.txt').waitFor();
    await recipient.locator('[data-node-id="b"]').waitFor();
    const downloaded = recipient.waitForEvent('download');
    await files.locator('li', { hasText: 'seeds.txt' }).getByRole('button', { name: 'Download decrypted' }).click();
    const download = await downloaded;
    expect(download.suggestedFilename()).toBe('seeds.txt');
    expect(await readFile((await download.path()) as string, 'utf8')).toBe('tomatoes, basil, beans\n');

    // The owner revokes from the tab, through the confirmation.
    await card.hover();
    await card.getByRole('button', { name: 'Revoke' }).click();
    await page.getByText(`Revoke ${share!.name}? This blocks future downloads`).waitFor();
    await page.getByRole('button', { name: 'Revoke share' }).click();
    await card.getByText('revoked', { exact: true }).waitFor();
    expect(await card.getByRole('button', { name: 'Revoke' }).count()).toBe(0);
    expect((await attachmentsApi.listShares(vaultId))[0]?.revoked).toBe(true);

    await recipient.reload();
    await recipient.getByText('This share was revoked by its owner').waitFor();
    await recipientContext.close();
    await ownerContext.close();
  });
});
