// The vault files dialog, node pictures and voice notes against the real
// service: what the page shows and what the service ends up holding.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { attachmentsApi } from '../src/api';
import type { MapNode } from '../src/map';
import { AUTH_STORE_KEY } from '../src/shell';
import {
  builtApp,
  createVault,
  mapDocument,
  mapSaved,
  registerEditorAccount,
  storedDocument,
  type EditorAccount,
} from './fixtures/editorAccount';
import { CHROMIUM_FLAGS, launchBrowser, toastShown } from './harness/browser';
import { startService, type RunningService } from './harness/service';

let service: RunningService;
let browser: Browser;
let account: EditorAccount;

const SHOTS = process.env.CBN_E2E_SHOTS;

beforeAll(async () => {
  [service, browser] = await Promise.all([
    startService({ web: builtApp() }),
    launchBrowser({
      args: [...CHROMIUM_FLAGS, '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
    }),
  ]);
  account = await registerEditorAccount(service.origin);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

const tree = (): MapNode => ({
  id: 'root',
  text: 'Trip',
  children: [
    { id: 'n1', text: 'Packing', children: [] },
    { id: 'n2', text: 'Photos', children: [] },
  ],
});

function documentSelecting(nodeId: string) {
  const doc = mapDocument(tree());
  doc.view_state.selected_node_id = nodeId;
  return doc;
}

async function openVault(
  id: string,
  viewport = { width: 1280, height: 800 },
  theme: 'dark' | 'light' = 'dark',
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ serviceWorkers: 'block', viewport, acceptDownloads: true });
  const auth = JSON.stringify({
    state: { accessToken: account.accessToken, refreshToken: account.refreshToken, username: account.username },
    version: 0,
  });
  await context.addInitScript(
    ([key, value, mode]) => {
      if (!localStorage.getItem(key)) localStorage.setItem(key, value);
      if (!localStorage.getItem('cobaltnest-theme'))
        localStorage.setItem('cobaltnest-theme', JSON.stringify({ state: { mode }, version: 0 }));
    },
    [AUTH_STORE_KEY, auth, theme] as const,
  );
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`${service.origin}/vaults/${id}`);
  await unlock(page);
  return { context, page };
}

async function unlock(page: Page): Promise<void> {
  await page.getByPlaceholder('Enter your passphrase').fill(account.password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.locator('.mm-root').waitFor();
}

/** A PNG of the given size drawn by the page's own canvas. */
async function pngBytes(page: Page, width: number, height: number, colour: string): Promise<number[]> {
  return page.evaluate(
    async ({ width, height, colour }) => {
      const canvas = new OffscreenCanvas(width, height);
      const ctx = canvas.getContext('2d')!;
      ctx.fillStyle = colour;
      ctx.fillRect(0, 0, width, height);
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(width / 4, height / 4, width / 2, height / 2);
      const blob = await canvas.convertToBlob({ type: 'image/png' });
      return Array.from(new Uint8Array(await blob.arrayBuffer()));
    },
    { width, height, colour },
  );
}

const PDF = Buffer.from(
  '%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n' +
    '3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n',
);

const dialog = (page: Page) => page.getByRole('dialog', { name: 'Vault files' });
const row = (page: Page, name: string) => dialog(page).locator('tr.vf-row', { hasText: name });

async function openFiles(page: Page): Promise<void> {
  await page
    .locator('.mm-canvas-wrap svg')
    .first()
    .click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('F7');
  await dialog(page).waitFor();
}

async function nodeOnService(vaultId: string, name: string): Promise<string | null | undefined> {
  const records = await attachmentsApi.listAttachments(vaultId);
  return records.find((r) => r.name === name)?.node_id;
}

describe('vault files dialog', () => {
  it('uploads two files, previews a picture and a PDF, moves one to a node and back, deletes with confirmation', async () => {
    const id = await createVault(account.keys, 'Files', documentSelecting('root'));
    const { context, page } = await openVault(id);
    try {
      await openFiles(page);
      await dialog(page).getByText('No files yet').waitFor();
      const png = await pngBytes(page, 120, 80, '#2563eb');
      await dialog(page)
        .locator('input[data-chooser="vault-files"]')
        .setInputFiles([
          { name: 'beach.png', mimeType: 'image/png', buffer: Buffer.from(png) },
          { name: 'ticket.pdf', mimeType: 'application/pdf', buffer: PDF },
        ]);
      await dialog(page).getByText('2 encrypted files').waitFor();
      await page.getByText('2 attachments uploaded').waitFor();
      await dialog(page).getByText('2 files · 0 active shares · Vault root').waitFor();
      if (SHOTS) {
        await page.screenshot({ path: `${SHOTS}/vault-files-desktop-dark.png` });
      }

      // The picture in place, from its decrypted bytes.
      await row(page, 'beach.png').getByRole('button', { name: 'beach.png' }).click();
      const preview = page.locator('.mm-attachment-preview-modal');
      const picture = preview.locator('img');
      await picture.waitFor();
      expect(await picture.evaluate((img: HTMLImageElement) => img.decode().then(() => img.naturalWidth))).toBe(120);
      await preview.getByRole('button', { name: 'Close', exact: true }).click();

      // The PDF drawn page by page from a blob typed as a PDF, in no frame.
      await row(page, 'ticket.pdf').getByRole('button', { name: 'ticket.pdf' }).click();
      const pdf = preview.locator('.mm-attachment-preview-pdf[data-pages-drawn="1"]');
      await pdf.waitFor();
      expect(await preview.locator('canvas.mm-attachment-preview-page').count()).toBe(1);
      if (SHOTS) await page.screenshot({ path: `${SHOTS}/attachment-preview-pdf.png` });
      expect(await preview.locator('iframe').count()).toBe(0);
      const source = await pdf.evaluate(async (el: HTMLElement) => {
        const blob = await (await fetch(el.dataset.pdfSource!)).blob();
        return { type: blob.type, head: await blob.slice(0, 5).text() };
      });
      expect(source).toEqual({ type: 'application/pdf', head: '%PDF-' });
      await page.keyboard.press('Escape');
      await preview.waitFor({ state: 'detached' });
      await dialog(page).waitFor();

      // To a node, then back to the vault root: the service agrees each time.
      const moved = (nodeId: string | null) =>
        page.waitForResponse(
          (r) => r.request().method() === 'PATCH' && r.request().postData() === JSON.stringify({ node_id: nodeId }),
        );
      let patched = moved('n1');
      await row(page, 'ticket.pdf').locator('select').selectOption('n1');
      expect((await patched).status()).toBe(204);
      expect(await nodeOnService(id, 'ticket.pdf')).toBe('n1');
      patched = moved(null);
      await row(page, 'ticket.pdf').locator('select').selectOption('');
      expect((await patched).status()).toBe(204);
      expect(await nodeOnService(id, 'ticket.pdf')).toBeNull();

      await page.reload();
      await unlock(page);
      await openFiles(page);
      await row(page, 'ticket.pdf').waitFor();
      expect(await row(page, 'ticket.pdf').locator('select').inputValue()).toBe('');

      // Delete asks first; cancelling keeps the file.
      await row(page, 'beach.png').hover();
      await row(page, 'beach.png').getByRole('button', { name: 'Delete' }).click();
      await page
        .getByText('Delete beach.png? The encrypted attachment blob will be removed from cloud storage.')
        .waitFor();
      await page.getByRole('button', { name: 'Cancel' }).click();
      expect(await row(page, 'beach.png').count()).toBe(1);
      // Reached by the keyboard too: focus moves into the row and the button shows.
      await row(page, 'beach.png').getByRole('button', { name: 'Delete' }).focus();
      await page.keyboard.press('Enter');
      await page.getByRole('button', { name: 'Delete attachment' }).click();
      await row(page, 'beach.png').waitFor({ state: 'detached' });
      expect((await attachmentsApi.listAttachments(id)).map((r) => r.name)).toEqual(['ticket.pdf']);
    } finally {
      await context.close();
    }
  });
});

async function pasteFile(page: Page, name: string, bytes: number[]): Promise<void> {
  await page.evaluate(
    ({ name, bytes }) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], name, { type: 'image/png' }));
      document.body.dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }),
      );
    },
    { name, bytes },
  );
}

async function dropFiles(page: Page, nodeId: string, files: { name: string; bytes: number[] }[]): Promise<void> {
  const node = page.locator(`g[data-node="${nodeId}"]`).first();
  const box = await node.boundingBox();
  if (!box) throw new Error(`node ${nodeId} is not on the screen`);
  const at = { clientX: box.x + box.width / 2, clientY: box.y + box.height / 2 };
  const dataTransfer = await page.evaluateHandle((files) => {
    const dt = new DataTransfer();
    for (const f of files) dt.items.add(new File([new Uint8Array(f.bytes)], f.name, { type: 'image/png' }));
    return dt;
  }, files);
  await node.dispatchEvent('dragover', { dataTransfer, ...at });
  await node.dispatchEvent('drop', { dataTransfer, ...at });
}

describe('node pictures', () => {
  it('pastes a picture onto a node, drops two pictures as files with two reference lines, and draws them after a reload', async () => {
    const id = await createVault(account.keys, 'Pictures', documentSelecting('n1'));
    const { context, page } = await openVault(id);
    try {
      const red = await pngBytes(page, 300, 200, '#dc2626');
      await page.locator('g[data-node="n1"]').first().click();
      await pasteFile(page, 'clip.png', red);
      await toastShown(page, 'Image added to node');
      await page.locator('g[data-node="n1"] image.mm-node-image').waitFor();

      const [a, b] = [await pngBytes(page, 40, 40, '#16a34a'), await pngBytes(page, 50, 30, '#9333ea')];
      await dropFiles(page, 'n2', [
        { name: 'one.png', bytes: a },
        { name: 'two.png', bytes: b },
      ]);
      await toastShown(page, '2 encrypted files attached');
      await mapSaved(page);

      const stored = (await storedDocument(account.keys, id)).document.root;
      const [n1, n2] = stored.children as MapNode[];
      expect(n1!.image).toMatchObject({ name: 'clip.png', w: 64 });
      expect(n1!.image!.thumb).toMatch(/^data:image\/webp;base64,/);
      expect(n1!.image!.thumb.length).toBeLessThanOrEqual(8192);
      expect(n1!.image!.attachment_id).toBe(n1!.attachments?.[0]?.attachment_id);
      expect(n1!.text).toBe('Packing');
      expect(n2!.image).toBeUndefined();
      // The lines follow the drop's order; the stored list is newest first.
      const byName = new Map(n2!.attachments!.map((f) => [f.name, f.attachment_id]));
      expect([...byName.keys()].sort()).toEqual(['one.png', 'two.png']);
      expect(n2!.text.split('\n')).toEqual([
        'Photos',
        `[Attachment: one.png](attachment://${byName.get('one.png')})`,
        `[Attachment: two.png](attachment://${byName.get('two.png')})`,
      ]);

      await page.reload();
      await unlock(page);
      const drawn = page.locator('g[data-node="n1"] image.mm-node-image');
      await drawn.waitFor();
      expect(await drawn.getAttribute('href')).toMatch(/^(data:image\/webp|blob:)/);
    } finally {
      await context.close();
    }
  });
});

describe('voice notes', () => {
  it("records with Chromium's fake microphone and finds the note among the vault's files", async () => {
    const id = await createVault(account.keys, 'Voice', documentSelecting('n1'));
    const { context, page } = await openVault(id, { width: 390, height: 844 });
    try {
      await page.getByTitle('Record voice note').click();
      const sheet = page.getByRole('dialog', { name: 'Record audio' });
      await sheet.getByRole('button', { name: 'Start recording' }).click();
      await sheet.getByRole('timer').filter({ hasText: '00:01' }).waitFor();
      await sheet.getByRole('button', { name: 'Stop recording' }).click();
      await sheet.locator('audio').waitFor();
      await sheet.getByPlaceholder('Name this recording…').fill('Standup');
      await sheet.getByPlaceholder('Name this recording…').press('Enter');
      await toastShown(page, '1 encrypted file attached');

      const record = (await attachmentsApi.listAttachments(id)).find((r) => r.name === 'Standup.webm');
      expect(record).toMatchObject({ node_id: 'n1', status: 'available' });
      expect(record!.content_type).toMatch(/^audio\/webm/);

      await page.goto(`${service.origin}/vaults/${id}?secure=attachments`);
      await unlock(page);
      await row(page, 'Standup.webm').waitFor();
      if (SHOTS) await page.screenshot({ path: `${SHOTS}/vault-files-phone-dark.png` });
    } finally {
      await context.close();
    }
  });
});

describe.runIf(SHOTS)('screenshots', () => {
  it.each<['dark' | 'light', { width: number; height: number }, string]>([
    ['light', { width: 1280, height: 800 }, 'desktop'],
    ['light', { width: 390, height: 844 }, 'phone'],
    ['dark', { width: 390, height: 844 }, 'phone-list'],
  ])('the dialog in the %s theme at %s', async (theme, viewport, label) => {
    const id = await createVault(account.keys, 'Shots', documentSelecting('n2'));
    const { context, page } = await openVault(id, viewport, theme);
    try {
      await page.goto(`${service.origin}/vaults/${id}?secure=attachments`);
      await unlock(page);
      const png = await pngBytes(page, 64, 64, '#0ea5e9');
      await dialog(page)
        .locator('input[data-chooser="vault-files"]')
        .setInputFiles([
          { name: 'sunrise-over-the-harbour.png', mimeType: 'image/png', buffer: Buffer.from(png) },
          { name: 'boarding-pass.pdf', mimeType: 'application/pdf', buffer: PDF },
          { name: 'budget.xlsx', mimeType: 'application/vnd.ms-excel', buffer: Buffer.from('xlsx') },
        ]);
      await dialog(page).getByText('3 encrypted files').waitFor();
      await page.screenshot({ path: `${SHOTS}/vault-files-${label}-${theme}.png` });
    } finally {
      await context.close();
    }
  });
});
