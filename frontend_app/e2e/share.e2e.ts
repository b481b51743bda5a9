// Encrypted shares against the real service, with two browser contexts'
// worth of people: the owner shares a map with two files; a recipient with
// only the link and the passphrase opens it, downloads a file and imports
// the map into an account of their own.
import { readFile } from 'node:fs/promises';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { attachmentsApi, mindmapsApi } from '../src/api';
import { downloadAttachment, serviceAttachmentClient, uploadAttachment } from '../src/vault/attachments';
import type { MapNode } from '../src/map';
import { createEncryptedShare, DEFAULT_SHARE_FORM } from '../src/sharing/shares';
import {
  builtApp,
  createVault,
  mapDocument,
  registerEditorAccount,
  storedDocument,
  type EditorAccount,
} from './fixtures/editorAccount';
import { launchBrowser } from './harness/browser';
import { startService, type RunningService } from './harness/service';

let service: RunningService;
let browser: Browser;
let owner: EditorAccount;
const shots = process.env.CBN_E2E_SHOTS;
const PASSPHRASE = 'plum-otter-ridge-42';

beforeAll(async () => {
  [service, browser] = await Promise.all([startService({ web: builtApp() }), launchBrowser()]);
  owner = await registerEditorAccount(service.origin);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

describe('an encrypted share', () => {
  it('opens with the passphrase only, downloads, imports with working file links, and stops at revocation', async () => {
    const vaultId = await createVault(
      owner.keys,
      'Launch plan',
      mapDocument({ id: 'root', text: 'x', children: [] } as unknown as MapNode),
    );
    const budget = new TextEncoder().encode('budget figures\n');
    const picture = new Uint8Array([0x52, 0x49, 0x46, 0x46, 1, 2, 3, 4]);
    const up = (name: string, bytes: Uint8Array, contentType: string) =>
      uploadAttachment(serviceAttachmentClient, owner.keys.masterKey, {
        vaultId,
        name,
        contentType,
        bytes,
        nodeId: 'a',
        meta: { duskfold_role: 'primary' },
      });
    const budgetFile = await up('budget.txt', budget, 'text/plain');
    const pictureFile = await up('photo.webp', picture, 'image/webp');
    const budgetId = budgetFile.id;
    const pictureId = pictureFile.id;
    const tree = mapDocument({
      id: 'root',
      text: 'Launch plan',
      children: [
        {
          id: 'a',
          text: `Budget\n[Attachment: budget.txt](attachment://${budgetId})`,
          children: [],
          attachments: [
            { attachment_id: budgetId, name: 'budget.txt', content_type: 'text/plain', size_bytes: budget.length },
          ],
          image: { thumb: 'data:image/webp;base64,UklGRg==', w: 40, h: 30, attachment_id: pictureId },
        },
        { id: 'b', text: 'Team', children: [] },
      ],
    } as unknown as MapNode);
    const shareId = await createEncryptedShare({
      vaultId,
      document: tree,
      titleField: 'Launch plan',
      savedTitle: null,
      attachments: await attachmentsApi.listAttachments(vaultId),
      form: {
        ...DEFAULT_SHARE_FORM,
        passphrase: PASSPHRASE,
        passphraseConfirm: PASSPHRASE,
        passphraseHint: 'fruit, animal, hill',
      },
      masterKey: owner.keys.masterKey,
    });
    const [record] = await attachmentsApi.listShares(vaultId);
    expect(record?.share_url).toBe(`${service.origin}/shared/${shareId}`);

    // The recipient: a fresh context with only the link.
    const recipient = await registerEditorAccount(service.origin);
    const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    await page.goto(record!.share_url);
    await page.getByRole('heading', { name: 'Encrypted share export.cbnshare' }).waitFor();
    const field = page.getByPlaceholder('Hint: fruit, animal, hill');
    await field.fill('plum-otter-ridge-41');
    await page.getByRole('button', { name: 'Decrypt shared vault' }).click();
    await page.getByText('Could not decrypt this share. Check the passphrase and try again.').waitFor();
    await field.fill(PASSPHRASE);
    await page.getByRole('button', { name: 'Decrypt shared vault' }).click();
    const files = page.getByTestId('shared-files');
    await files.getByText('budget.txt').waitFor();
    await files.getByText('photo.webp').waitFor();
    await page.locator('[data-node-id="b"]').waitFor();
    await page.getByText('Sign in to import this shared vault into your encrypted cloud workspace.').waitFor();
    if (shots) await page.screenshot({ path: `${shots}/shared-page.png` });

    const downloaded = page.waitForEvent('download');
    await files.locator('li', { hasText: 'budget.txt' }).getByRole('button', { name: 'Download decrypted' }).click();
    const download = await downloaded;
    expect(download.suggestedFilename()).toBe('budget.txt');
    expect(await readFile((await download.path()) as string, 'utf8')).toBe('budget figures\n');

    // Sign in from the page and import.
    await page.getByRole('link', { name: 'Log in' }).click();
    await page.getByLabel('Username').fill(recipient.username);
    await page.getByPlaceholder('••••••••••••').fill(recipient.password);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.waitForURL(`${service.origin}/shared/${shareId}`);
    await page.getByPlaceholder('Hint: fruit, animal, hill').fill(PASSPHRASE);
    await page.getByRole('button', { name: 'Decrypt shared vault' }).click();
    await page.getByRole('button', { name: 'Import into my encrypted vaults' }).click();
    await page.waitForURL(/\/vaults\/[0-9a-f-]{36}$/);
    const importedId = new URL(page.url()).pathname.split('/').pop() as string;

    // As the recipient: the vault, its label, its files under new ids, and the tree pointing at them.
    const vaults = await mindmapsApi.list();
    expect(vaults.find((v) => v.id === importedId)?.vault_labels).toEqual(['__imported__']);
    const imported = await attachmentsApi.listAttachments(importedId);
    expect(imported.map((a) => a.name).sort()).toEqual(['budget.txt', 'photo.webp']);
    const newBudget = imported.find((a) => a.name === 'budget.txt')!;
    const newPicture = imported.find((a) => a.name === 'photo.webp')!;
    expect([newBudget.id, newPicture.id]).not.toContain(budgetId);
    const doc = (await storedDocument(recipient.keys, importedId)).document;
    const a = doc.root.children.find((n: MapNode) => n.id === 'a') as MapNode;
    expect(a.attachments?.[0]?.attachment_id).toBe(newBudget.id);
    expect(a.image?.attachment_id).toBe(newPicture.id);
    expect(a.text).toContain(`attachment://${newBudget.id}`);
    const opened = await downloadAttachment(
      serviceAttachmentClient,
      recipient.keys.masterKey,
      importedId,
      newPicture.id,
    );
    expect(Array.from(opened.bytes)).toEqual(Array.from(picture));

    // The owner revokes: the link says so.
    const { useAuthStore } = await import('../src/shell');
    useAuthStore.getState().setTokens(owner.accessToken, owner.refreshToken, owner.username);
    await attachmentsApi.revokeShare(vaultId, shareId);
    const later = await browser.newContext();
    const gone = await later.newPage();
    await gone.goto(record!.share_url);
    await gone.getByText('This share was revoked by its owner').waitFor();
    if (shots) await gone.screenshot({ path: `${shots}/shared-revoked.png` });
    await later.close();
    await context.close();
  });
});
