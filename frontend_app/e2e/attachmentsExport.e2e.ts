import { readFile } from 'node:fs/promises';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { attachmentsApi } from '../src/api';
import { downloadAttachment, serviceAttachmentClient } from '../src/vault/attachments';
import type { MapNode } from '../src/map';
import { SERVER_URL_KEY } from '../src/api';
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
import { launchBrowser, toastShown } from './harness/browser';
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

declare global {
  interface Window {
    __exports?: { command: string; bytes: number[]; fileName: string | undefined }[];
    __cancelNextSave?: boolean;
  }
}

/** The page as the desktop host's web view shows it: its bridge answers the save command like the native dialog. */
async function becomeDesktop(context: BrowserContext): Promise<void> {
  await context.addInitScript(
    ([key, origin]) => {
      localStorage.setItem(key, origin);
      window.__exports = [];
      window.__CBN_DESKTOP__ = {
        invoke: async (command: string, payload?: unknown, headers?: Record<string, string>) => {
          if (command !== 'save_export_file') throw `no command ${command} here`;
          const name = headers?.['x-file-name'];
          window.__exports!.push({ command, bytes: Array.from(payload as Uint8Array), fileName: name });
          if (window.__cancelNextSave) return null;
          return `/home/u/${new TextDecoder().decode(Uint8Array.from(atob(name ?? ''), (c) => c.charCodeAt(0)))}`;
        },
        setZoom: async () => {},
        readClipboardImage: async () => null,
      };
    },
    [SERVER_URL_KEY, service.origin] as const,
  );
}

async function openVault(id: string, desktop = false): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    serviceWorkers: 'block',
    viewport: { width: 1280, height: 800 },
    acceptDownloads: true,
  });
  if (desktop) await becomeDesktop(context);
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
  await page.locator('.mm-root').waitFor();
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
      await toastShown(page, '1 encrypted file attached');
      await mapSaved(page);
      // The reference line is kept in the text but not drawn; the node shows its file.
      expect(await page.locator('g[data-node="n1"]').first().textContent()).not.toContain('Attachment:');
      await page.locator('g[data-node="n1"] .mm-node-attachments').waitFor();

      const stored = (await storedDocument(account.keys, id)).document.root.children[0] as MapNode;
      const [entry] = stored.attachments ?? [];
      expect(entry).toMatchObject({
        name: 'report.pdf',
        content_type: 'application/pdf',
        size_bytes: REPORT_SIZE,
        preview_kind: 'card',
      });
      expect(stored.text).toBe(`Numbers a*b\n[Attachment: report.pdf](attachment://${entry!.attachment_id})`);

      // On the service: the sealed file (plain + 28 bytes) and its sealed card.
      const records = await attachmentsApi.listAttachments(id);
      expect(records.find((r) => r.id === entry!.attachment_id)?.size_bytes).toBe(REPORT_SIZE + 28);
      const file = await downloadAttachment(serviceAttachmentClient, account.keys.masterKey, id, entry!.attachment_id);
      expect(Array.from(file.bytes)).toEqual(reportBytes());
      const card = await downloadAttachment(
        serviceAttachmentClient,
        account.keys.masterKey,
        id,
        entry!.preview_attachment_id!,
      );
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
        [
          '# Q3- review',
          '',
          '- Quarterly review',
          '  - Numbers a\\*b',
          '      > See the report',
          '      📎 report.pdf (12.1 KB)',
        ].join('\n'),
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

  it('inside the desktop host hands the file to the save command with its UTF-8 name; a cancelled dialog says nothing', async () => {
    const id = await createVault(account.keys, 'Résumé', mapDocument(tree()));
    const { context, page } = await openVault(id, true);
    try {
      const toasts: string[] = [];
      await page.exposeFunction('__toastSeen', (text: string) => void toasts.push(text));
      await page.evaluate(() => {
        new MutationObserver(() => {
          const toast = document.querySelector('.mm-shortcut-toast');
          if (toast?.textContent)
            (window as unknown as { __toastSeen: (t: string) => void }).__toastSeen(toast.textContent);
        }).observe(document.body, { childList: true, subtree: true, characterData: true });
      });

      await page.evaluate(() => (window.__cancelNextSave = true));
      await page.click('button[data-label="Export"]');
      await page.getByRole('menuitem', { name: 'Markdown (.md)' }).click();
      await page.waitForFunction(() => window.__exports?.length === 1);

      await page.evaluate(() => (window.__cancelNextSave = false));
      await page.click('button[data-label="Export"]');
      await page.getByRole('menuitem', { name: 'Markdown (.md)' }).click();
      await toastShown(page, '/home/u/Résumé-v1.md');

      const sent = await page.evaluate(() => window.__exports!);
      const name = Buffer.from(sent[1]!.fileName ?? '', 'base64').toString('utf8');
      expect(name).toBe('Résumé-v1.md');
      expect(sent[1]!.fileName).toBe(Buffer.from('Résumé-v1.md', 'utf8').toString('base64'));
      expect(Buffer.from(sent[1]!.bytes).toString('utf8')).toBe(
        ['# Résumé', '', '- Quarterly review', '  - Numbers a\\*b', '      > See the report'].join('\n'),
      );
      expect(sent[0]!.bytes).toEqual(sent[1]!.bytes);
      // The cancelled save showed nothing: no saved path and no failure.
      expect(toasts.filter((t) => t.includes('Saved')).every((t) => t.includes('/home/u/Résumé-v1.md'))).toBe(true);
      expect(toasts.some((t) => t.includes('export failed'))).toBe(false);
    } finally {
      await context.close();
    }
  });
});
