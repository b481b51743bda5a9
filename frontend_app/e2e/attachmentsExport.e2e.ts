import { readFile } from 'node:fs/promises';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { attachmentsApi } from '../src/api';
import { downloadAttachment, serviceAttachmentClient } from '../src/attachments';
import type { MapNode } from '../src/map';
import { AUTH_STORE_KEY } from '../src/shell';
import { builtApp, createVault, mapDocument, registerEditorAccount, storedDocument, type EditorAccount } from './fixtures/editorAccount';
import { launchBrowser } from './harness/browser';
import { startService, type RunningService } from './harness/service';

let service: RunningService;
let browser: Browser;
let account: EditorAccount;

beforeAll(async () => {
  [service, browser] = await Promise.all([startService({ web: builtApp() }), launchBrowser()]);
  account = await registerEditorAccount(service.origin);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

async function openVault(id: string): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ serviceWorkers: 'block', viewport: { width: 1280, height: 800 }, acceptDownloads: true });
  const auth = JSON.stringify({
    state: { accessToken: account.accessToken, refreshToken: account.refreshToken, username: account.username },
    version: 0,
  });
  await context.addInitScript(
    ([key, value]) => {
      if (!localStorage.getItem(key)) localStorage.setItem(key, value);
    },
    [AUTH_STORE_KEY, auth] as const,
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
  await page.locator('.mm-root').waitFor({ timeout: 30_000 });
}

const REPORT_SIZE = 12_345;
const reportBytes = () => Array.from({ length: REPORT_SIZE }, (_, i) => (i * 7 + 3) % 256);

/** Drops a file on a node the way a file manager does: dragover, then drop, at the node's centre. */
async function dropFile(page: Page, nodeId: string, name: string, type: string, bytes: number[]): Promise<void> {
  const node = page.locator(`g[data-node="${nodeId}"]`).first();
  const box = await node.boundingBox();
  if (!box) throw new Error(`node ${nodeId} is not on the screen`);
  const at = { clientX: box.x + box.width / 2, clientY: box.y + box.height / 2 };
  const dataTransfer = await page.evaluateHandle(
    ({ name, type, bytes }) => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array(bytes)], name, { type }));
      return dt;
    },
    { name, type, bytes },
  );
  await node.dispatchEvent('dragover', { dataTransfer, ...at });
  await node.dispatchEvent('drop', { dataTransfer, ...at });
}

async function exportAs(page: Page, label: string): Promise<{ name: string; text: string }> {
  await page.click('button[data-label="Export"]');
  const downloaded = page.waitForEvent('download');
  await page.getByRole('menuitem', { name: label }).click();
  const download = await downloaded;
  return { name: download.suggestedFilename(), text: await readFile(await download.path(), 'utf8') };
}

const tree = (): MapNode => ({
  id: 'root',
  text: 'Quarterly review',
  children: [{ id: 'n1', text: 'Numbers a*b', notes: 'See the report', children: [] }],
});

describe('node files and exports in the browser', () => {
  it('drops "report.pdf" on a node, keeps it sealed with its card, and exports the map in both formats', async () => {
    const id = await createVault(account.keys, 'Q3: review', mapDocument(tree()));
    const { context, page } = await openVault(id);
    try {
      await dropFile(page, 'n1', 'report.pdf', 'application/pdf', reportBytes());
      await page.getByText('1 encrypted file attached').waitFor({ timeout: 30_000 });
      await page.locator('.mm-save-status__ok', { hasText: 'Saved' }).waitFor({ timeout: 30_000 });
      // The reference line is kept in the text but not drawn; the node shows its file.
      expect(await page.locator('g[data-node="n1"]').first().textContent()).not.toContain('Attachment:');
      await page.locator('g[data-node="n1"] .mm-node-attachments').waitFor();

      const stored = (await storedDocument(account.keys, id)).document.root.children[0] as MapNode;
      const [entry] = stored.attachments ?? [];
      expect(entry).toMatchObject({ name: 'report.pdf', content_type: 'application/pdf', size_bytes: REPORT_SIZE, preview_kind: 'card' });
      expect(stored.text).toBe(`Numbers a*b\n[Attachment: report.pdf](attachment://${entry!.attachment_id})`);

      // On the service: the sealed file (plain + 28 bytes) and its sealed card.
      const records = await attachmentsApi.listAttachments(id);
      expect(records.find((r) => r.id === entry!.attachment_id)?.size_bytes).toBe(REPORT_SIZE + 28);
      const file = await downloadAttachment(serviceAttachmentClient, account.keys.masterKey, id, entry!.attachment_id);
      expect(Array.from(file.bytes)).toEqual(reportBytes());
      const card = await downloadAttachment(serviceAttachmentClient, account.keys.masterKey, id, entry!.preview_attachment_id!);
      expect(card.contentType).toBe('image/svg+xml');
      const svg = new TextDecoder().decode(card.bytes);
      expect(svg).toContain('>report.pdf<');
      expect(svg).toContain('>PDF<');
      expect(svg).toContain('>12 KB<');

      await page.reload();
      await unlock(page);
      await page.locator('g[data-node="n1"] .mm-node-attachments').waitFor();

      const md = await exportAs(page, 'Markdown (.md)');
      expect(md.name).toBe('Q3- review-v2.md');
      expect(md.text).toBe(
        ['# Q3- review', '', '- Quarterly review', '  - Numbers a\\*b', '      > See the report', '      📎 report.pdf (12.1 KB)'].join('\n'),
      );

      const lossless = await exportAs(page, 'Cobaltnest (.cbnvault)');
      expect(lossless.name).toBe('Q3- review-v2.cbnvault');
      const file2 = JSON.parse(lossless.text) as { format: string; version: number; root: MapNode };
      expect(file2).toMatchObject({ format: 'cobaltnest-tree', version: 1 });
      expect(file2.root.children[0]).toMatchObject({ id: 'n1', text: stored.text, attachments: [entry] });
    } finally {
      await context.close();
    }
  });
});
