import { readFile } from 'node:fs/promises';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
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

declare global {
  interface Window {
    __opened?: string[];
  }
}

async function unlock(page: Page): Promise<void> {
  await page.getByPlaceholder('Enter your passphrase').fill(account.password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.locator('.mm-root').waitFor();
}

async function openVault(id: string): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    serviceWorkers: 'block',
    viewport: { width: 1280, height: 800 },
    acceptDownloads: true,
  });
  const auth = JSON.stringify({
    state: { accessToken: account.accessToken, refreshToken: account.refreshToken, username: account.username },
    version: 0,
  });
  await context.addInitScript(
    ([key, value]) => {
      if (!localStorage.getItem(key)) localStorage.setItem(key, value);
      // Outside links are recorded, not opened.
      window.__opened = [];
      window.open = ((url?: string | URL) => {
        window.__opened!.push(String(url));
        return null;
      }) as typeof window.open;
    },
    [AUTH_STORE_KEY, auth] as const,
  );
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`${service.origin}/vaults/${id}`);
  await unlock(page);
  return { context, page };
}

const tree = (notes: string): MapNode => ({
  id: 'root',
  text: 'Plans',
  children: [{ id: 'n1', text: 'Trip', notes, children: [] }],
});

async function openNotesOf(page: Page, nodeId: string): Promise<void> {
  await page.locator(`g[data-node="${nodeId}"]`).first().click();
  await page.click('button[data-label="Notes"]');
  await page.locator('.mm-notes-modal .cm-content').waitFor();
}

async function storedNote(id: string): Promise<string | undefined> {
  const { document } = await storedDocument(account.keys, id);
  return (document.root.children[0] as MapNode).notes;
}

describe('notes against the service', () => {
  it('keeps what was typed when the panel closes before the write-back pause, after a reload too', async () => {
    const id = await createVault(account.keys, 'Notes typed', mapDocument(tree('Pack')));
    const { context, page } = await openVault(id);
    try {
      await openNotesOf(page, 'n1');
      // Closed right after typing, as a user might: whether or not the 600 ms
      // pause has run out on a busy machine, the text is kept (the panel's own
      // test holds the pause itself with fake timers).
      await page.keyboard.type(' the tent');
      await page.keyboard.press('Escape');
      await page.locator('.mm-notes-modal').waitFor({ state: 'detached' });
      await mapSaved(page);
      expect(await storedNote(id)).toBe('Pack the tent');

      await page.reload();
      await unlock(page);
      await openNotesOf(page, 'n1');
      expect(await page.locator('.mm-notes-modal .cm-content').textContent()).toBe('Pack the tent');
    } finally {
      await context.close();
    }
  });

  it('attaches a file through "+ File" and opens it from its link in Read mode', async () => {
    const id = await createVault(account.keys, 'Notes files', mapDocument(tree('Tickets:')));
    const { context, page } = await openVault(id);
    try {
      await openNotesOf(page, 'n1');
      await page.setInputFiles('[data-testid="notes-file-input"]', {
        name: 'boarding.txt',
        mimeType: 'text/plain',
        buffer: Buffer.from('seat 12A'),
      });
      await page.getByText('1 file added to notes').waitFor();
      await expect
        .poll(() => page.locator('.mm-notes-modal .cm-content').textContent())
        .toMatch(/^Tickets:\[Attachment: boarding\.txt\]\(attachment:\/\/[0-9a-f-]{36}\)$/);

      await page.getByRole('button', { name: 'Read', exact: true }).click();
      const link = page.locator('[data-testid="notes-preview"] a.mm-notes-attachment-link');
      expect(await link.textContent()).toBe('Attachment: boarding.txt');
      const downloaded = page.waitForEvent('download');
      await link.click();
      const download = await downloaded;
      expect(download.suggestedFilename()).toBe('boarding.txt');
      expect(await readFile(await download.path(), 'utf8')).toBe('seat 12A');
      // A file reference never leaves the app as an outside address.
      expect(await page.evaluate(() => window.__opened)).toEqual([]);

      await page.getByRole('button', { name: 'Details' }).click();
      expect(await page.locator('.mm-notes-attachment-card').textContent()).toContain('boarding.txt1 KB');
      await mapSaved(page);
      const { document } = await storedDocument(account.keys, id);
      const node = document.root.children[0] as MapNode;
      expect(node.attachments?.map((a) => a.name)).toEqual(['boarding.txt']);
      expect(node.notes).toContain(`(attachment://${node.attachments![0]!.attachment_id})`);
    } finally {
      await context.close();
    }
  });

  it('toggles the task a Read-mode checkbox shows, with fenced code before it', async () => {
    const note = ['- [ ] passport', '```', '- [ ] not a task', '```', '[ ] visa'].join('\n');
    const id = await createVault(account.keys, 'Notes tasks', mapDocument(tree(note)));
    const { context, page } = await openVault(id);
    try {
      await openNotesOf(page, 'n1');
      await page.getByRole('button', { name: 'Read', exact: true }).click();
      const boxes = page.locator('[data-testid="notes-preview"] input.mm-notes-task');
      expect(await boxes.count()).toBe(2);
      await boxes.nth(1).click();
      await expect.poll(() => boxes.nth(1).isChecked()).toBe(true);
      expect(await boxes.nth(0).isChecked()).toBe(false);
      // Ctrl+E goes back to Write, where the editor shows the same box ticked.
      await page.keyboard.press('Control+e');
      await expect.poll(() => page.locator('.mm-notes-modal .mm-cm-task').nth(1).isChecked()).toBe(true);
      await page.keyboard.press('Control+Enter');
      await page.getByText('Notes saved').waitFor();
      expect(await page.locator('.mm-notes-modal .cm-content').textContent()).not.toContain('\n\n');
      await page.click('.mm-notes-close');
      await mapSaved(page);
      expect(await storedNote(id)).toBe(note.replace('[ ] visa', '[x] visa'));
    } finally {
      await context.close();
    }
  });

  it('shows the rendered note in the hover card, opening only safe links', async () => {
    const note = '**Bring** [the map](https://example.com/map) and [nothing](javascript:alert(1))';
    const id = await createVault(account.keys, 'Notes hover', mapDocument(tree(note)));
    const { context, page } = await openVault(id);
    try {
      const box = (await page.locator('g[data-node="n1"]').first().boundingBox())!;
      await page.mouse.move(box.x + 10, box.y + box.height / 2);
      const card = page.locator('.mm-note-hover');
      await card.waitFor();
      expect(await card.locator('.mm-note-hover-body strong').textContent()).toBe('Bring');
      const links = card.locator('.mm-note-hover-body a');
      expect(await links.evaluateAll((all) => all.map((a) => a.getAttribute('href')))).toEqual([
        'https://example.com/map',
        null,
      ]);
      const cardBox = (await card.boundingBox())!;
      await page.mouse.move(cardBox.x + 8, cardBox.y + 8, { steps: 3 });
      await links.nth(1).click();
      await links.nth(0).click();
      expect(await page.evaluate(() => window.__opened)).toEqual(['https://example.com/map']);
    } finally {
      await context.close();
    }
  });
});
