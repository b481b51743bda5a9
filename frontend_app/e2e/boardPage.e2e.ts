// The board page in Chromium against the real service: a board made in the
// lobby, a card, a picture and a PDF added, strings between them, saved,
// opened again after a reload, an older version loaded, and the phone width.
import { mkdirSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { attachmentsApi, mindmapsApi } from '../src/api';
import { downloadAttachment, serviceAttachmentClient } from '../src/vault/attachments';
import { newBoardDocument } from '../src/boards/boardDocument';
import { openBoard } from '../src/boards/page/openBoard';
import { THEME_STORE_KEY } from '../src/shell';
import { BOARD_LABEL } from '../src/vault/meta';
import { getVaultBackend } from '../src/vault/backends';
import { solidPdf, solidPng } from './fixtures/boardFiles';
import {
  builtApp,
  createVault,
  mapDocument,
  registerEditorAccount,
  storedDocument,
  type EditorAccount,
} from './fixtures/editorAccount';
import { afterPageTimer, launchBrowser } from './harness/browser';
import { startService, type RunningService } from './harness/service';
import { seedStorage, signedInState, storedState, type StoredItem } from './fixtures/signedIn';

let service: RunningService;
let browser: Browser;
const shots = process.env.CBN_E2E_SHOTS;
const shot = (page: Page, name: string) =>
  shots ? page.screenshot({ path: `${shots}/${name}.png` }) : Promise.resolve();

beforeAll(async () => {
  if (shots) mkdirSync(shots, { recursive: true });
  [service, browser] = await Promise.all([startService({ web: builtApp() }), launchBrowser()]);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

async function signedInPage(
  account: EditorAccount,
  viewport: { width: number; height: number },
  theme: 'dark' | 'light' = 'dark',
  autosaveMode: 'change' | '5m' | 'never' = 'change',
): Promise<{ context: BrowserContext; page: Page; errors: string[] }> {
  const context = await browser.newContext({ serviceWorkers: 'block', viewport });
  const stored: StoredItem[] = [signedInState(account), storedState(THEME_STORE_KEY, { mode: theme, autosaveMode })];
  await seedStorage(context, stored);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  return { context, page, errors };
}

async function unlockLobby(page: Page, account: EditorAccount): Promise<void> {
  await page.goto(`${service.origin}/vaults`);
  await page.getByPlaceholder('Enter your passphrase').fill(account.password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.getByRole('heading', { name: 'Your Vaults' }).waitFor();
  await page.locator('.cbn-lobby__loading').waitFor({ state: 'detached' });
}

async function openFromLobby(page: Page, title: string): Promise<void> {
  await page.locator('.cbn-vault-card').getByRole('button', { name: title, exact: true }).first().click();
  await page.waitForURL(/\/boards\//);
  await boardReady(page);
}

async function boardReady(page: Page): Promise<void> {
  await page.getByTestId('board-canvas').waitFor();
  await page.getByText('Loading board…').waitFor({ state: 'detached' });
}

const saveButton = (page: Page) => page.locator('.cbn-board__save');

async function allSaved(page: Page): Promise<void> {
  await expect.poll(() => saveButton(page).getAttribute('title')).toBe('All saved');
}

/** A board vault made the way the lobby makes one: a new board document under the board label. */
async function boardVault(account: EditorAccount, title: string): Promise<string> {
  const id = await createVault(account.keys, title, newBoardDocument(title));
  await mindmapsApi.updateMeta(id, { vault_labels: [BOARD_LABEL] });
  return id;
}

/** Adds a card titled `title` near the canvas's top left corner. */
async function addCard(page: Page, title: string, offset = 0): Promise<void> {
  const box = (await page.getByTestId('board-canvas').boundingBox())!;
  await page.getByTitle('Add card (C)').click();
  await page.mouse.click(box.x + 150 + offset, box.y + 130);
  const editor = page.getByRole('dialog', { name: 'Edit card' });
  await editor.getByLabel('Title').fill(title);
  await editor.getByRole('button', { name: 'Save' }).click();
  await editor.waitFor({ state: 'detached' });
}

const storedTitles = async (account: EditorAccount, id: string): Promise<string[]> => {
  const versions = {
    listVersions: (vault: string) => mindmapsApi.listVersions(vault),
    downloadVersionBlob: (vault: string, versionId: string) => mindmapsApi.downloadBlob(vault, versionId),
  };
  const opened = await openBoard({ backend: getVaultBackend('server'), versions, keys: account.keys }, id);
  return opened.document!.cards.map((c) => (c.type === 'card' ? c.title : c.type));
};

/** The canvas's colour at a point of the page, as [r, g, b]. */
function pixelAt(page: Page, x: number, y: number): Promise<[number, number, number]> {
  return page.evaluate(
    ([px, py]) => {
      const canvas = document.querySelector<HTMLCanvasElement>('[data-testid="board-canvas"]')!;
      const r = canvas.getBoundingClientRect();
      const scale = canvas.width / r.width;
      const d = canvas
        .getContext('2d')!
        .getImageData(Math.round((px! - r.left) * scale), Math.round((py! - r.top) * scale), 1, 1).data;
      return [d[0]!, d[1]!, d[2]!] as [number, number, number];
    },
    [x, y],
  );
}

const isRed = ([r, g, b]: number[]) => r! > 180 && g! < 90 && b! < 90;
const isBlue = ([r, g, b]: number[]) => b! > 180 && r! < 90 && g! < 90;

/** Waits for the picture of a dialog to be drawn, and answers its middle pixel. */
function dialogPicturePixel(page: Page): Promise<[number, number, number]> {
  return page.evaluate(async () => {
    const img = document.querySelector<HTMLImageElement>('.cbn-board__dialog .cbn-board__preview img')!;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const ctx = c.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    const d = ctx.getImageData(Math.floor(c.width / 2), Math.floor(c.height / 2), 1, 1).data;
    return [d[0]!, d[1]!, d[2]!] as [number, number, number];
  });
}

/** Places a file with a tool: the click on the canvas asks for the file, the field gets it. */
async function chooseFile(
  page: Page,
  tool: string,
  at: { x: number; y: number },
  field: string,
  file: { name: string; mimeType: string; buffer: Buffer },
) {
  await page.getByTitle(tool).click();
  await page.mouse.click(at.x, at.y);
  await page.getByTestId(field).setInputFiles(file);
}

describe('the board page against the service', () => {
  it('makes a board in the lobby, adds a card, a picture and a PDF, joins them, and finds it all again', async () => {
    const account = await registerEditorAccount(service.origin);
    const { context, page, errors } = await signedInPage(account, { width: 1280, height: 860 });
    await unlockLobby(page, account);

    await page.getByTitle('Create a new vault or board').click();
    await page.getByRole('menuitem', { name: /Detective board/ }).click();
    await page.getByPlaceholder('Board name...').fill('Case Alpha');
    await page.getByRole('button', { name: 'Create board' }).click();
    await page.waitForURL(/\/boards\//);
    await boardReady(page);
    const boardId = decodeURIComponent(new URL(page.url()).pathname.split('/').pop()!);
    await expect.poll(() => page.locator('.cbn-board__title').textContent()).toBe('Case Alpha');
    expect(await saveButton(page).isDisabled()).toBe(true);

    const box = (await page.getByTestId('board-canvas').boundingBox())!;
    const cardAt = { x: box.x + 150, y: box.y + 130 };
    const pictureAt = { x: box.x + box.width - 180, y: box.y + 150 };
    const pdfAt = { x: box.x + box.width - 180, y: box.y + box.height - 170 };
    // Beside the string that runs down from the picture's pin to the PDF's.
    const pictureSpot = { x: pictureAt.x - 60, y: pictureAt.y };
    const pdfSpot = { x: pdfAt.x - 60, y: pdfAt.y };

    // a card, titled in its editor
    await page.getByTitle('Add card (C)').click();
    await page.mouse.click(cardAt.x, cardAt.y);
    const title = page.getByRole('dialog', { name: 'Edit card' }).getByLabel('Title');
    await expect.poll(() => title.evaluate((el) => el === document.activeElement)).toBe(true);
    await title.fill('Suspect');
    await page.getByRole('dialog', { name: 'Edit card' }).getByRole('button', { name: 'Save' }).click();

    // a red picture
    const png = solidPng(40, 30, [230, 20, 20]);
    await chooseFile(page, 'Add image (I)', pictureAt, 'board-image-field', {
      name: 'photo.scene.png',
      mimeType: 'image/png',
      buffer: png,
    });
    const pictureDialog = page.getByRole('dialog', { name: 'Edit image card' });
    await pictureDialog.waitFor();
    expect(await pictureDialog.getByLabel('Label').inputValue()).toBe('photo.scene');
    expect(isRed(await dialogPicturePixel(page))).toBe(true);
    await pictureDialog.getByRole('button', { name: 'Save' }).click();

    // a blue two-page PDF: its first page is drawn into the card
    await chooseFile(page, 'Add PDF (P)', pdfAt, 'board-pdf-field', {
      name: 'report.pdf',
      mimeType: 'application/pdf',
      buffer: solidPdf(2, [0, 0, 1]),
    });
    const pdfDialog = page.getByRole('dialog', { name: 'Edit PDF card' });
    await pdfDialog.waitFor();
    expect(isBlue(await dialogPicturePixel(page))).toBe(true);
    await pdfDialog.getByLabel('Label').fill('Lab report');
    await shot(page, 'board-pdf-dialog');
    await pdfDialog.getByRole('button', { name: 'Save' }).click();

    // strings: card → picture → PDF
    await page.getByTitle('Connect (E)').click();
    for (const at of [cardAt, pictureAt, pictureAt, pdfAt]) await page.mouse.click(at.x, at.y);
    await page.getByTitle('Select / move (V)').click();
    expect(isRed(await pixelAt(page, pictureSpot.x, pictureSpot.y))).toBe(true);
    expect(isBlue(await pixelAt(page, pdfSpot.x, pdfSpot.y))).toBe(true);

    await allSaved(page);
    await shot(page, 'board-desktop-dark');

    // What the service holds: the document, sealed files, and one lobby preview.
    const versions = {
      listVersions: (id: string) => mindmapsApi.listVersions(id),
      downloadVersionBlob: (id: string, versionId: string) => mindmapsApi.downloadBlob(id, versionId),
    };
    const stored = await openBoard({ backend: getVaultBackend('server'), versions, keys: account.keys }, boardId);
    const items = stored.document!.cards;
    expect(items.map((c) => c.type).sort()).toEqual(['card', 'card', 'image', 'pdf']);
    expect(items.find((c) => c.type === 'card' && c.title === 'Suspect')).toBeTruthy();
    expect(stored.document!.connections).toHaveLength(2);
    const picture = items.find((c) => c.type === 'image')!;
    const pdf = items.find((c) => c.type === 'pdf')!;
    expect(picture.type === 'image' && picture.src).toMatch(/^attachment:/);
    expect(pdf).toMatchObject({ label: 'Lab report', pageCount: 2 });
    expect(pdf.type === 'pdf' && pdf.thumbnailSrc).toMatch(/^data:image\/jpeg/);
    const file = await downloadAttachment(
      serviceAttachmentClient,
      account.keys.masterKey,
      boardId,
      (picture as { src: string }).src.slice('attachment:'.length),
    );
    expect(Buffer.from(file.bytes).equals(png)).toBe(true);
    await expect
      .poll(
        async () =>
          (await attachmentsApi.listAttachments(boardId)).filter(
            (a) => a.encryption_meta?.duskfold_role === 'vault_preview',
          ).length,
      )
      .toBe(1);

    // A reload forgets the keys; unlocked on the board's own page, the board is all there.
    await page.reload();
    await page.getByPlaceholder('Enter your passphrase').fill(account.password);
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await boardReady(page);
    await expect.poll(async () => isRed(await pixelAt(page, pictureSpot.x, pictureSpot.y))).toBe(true);
    expect(isBlue(await pixelAt(page, pdfSpot.x, pdfSpot.y))).toBe(true);
    await page.getByRole('button', { name: 'Light mode' }).click();
    await page.getByRole('button', { name: 'Dark mode' }).waitFor();
    expect(isRed(await pixelAt(page, pictureSpot.x, pictureSpot.y))).toBe(true);
    await shot(page, 'board-desktop-light');

    // The first version is the board the lobby made: loading it leaves it unsaved until saved.
    await page.getByRole('button', { name: 'Version history' }).click();
    const loads = page.getByRole('button', { name: 'Load', exact: true });
    await expect.poll(() => loads.count()).toBeGreaterThan(1);
    await loads.last().click();
    await expect.poll(() => saveButton(page).textContent()).toMatch(/^Loaded version from /);
    await expect.poll(async () => isRed(await pixelAt(page, pictureSpot.x, pictureSpot.y))).toBe(false);
    expect(await saveButton(page).isDisabled()).toBe(false);
    await shot(page, 'board-older-version');

    expect(errors).toEqual([]);
    await context.close();
  });

  it('fits a phone: the toolbar wraps, the canvas takes the rest, nothing scrolls sideways', async () => {
    const account = await registerEditorAccount(service.origin);
    for (const theme of ['dark', 'light'] as const) {
      const { context, page, errors } = await signedInPage(account, { width: 390, height: 844 }, theme);
      await unlockLobby(page, account);
      if (theme === 'dark') {
        await page.getByTitle('Create a new vault or board').click();
        await page.getByRole('menuitem', { name: /Detective board/ }).click();
        await page.getByPlaceholder('Board name...').fill('Pocket case');
        await page.getByRole('button', { name: 'Create board' }).click();
        await page.waitForURL(/\/boards\//);
        await boardReady(page);
      } else {
        await openFromLobby(page, 'Pocket case');
      }
      const sizes = await page.evaluate(() => {
        const canvas = document.querySelector('[data-testid="board-canvas"]')!.getBoundingClientRect();
        const toolbar = document.querySelector('.cbn-board__toolbar')!.getBoundingClientRect();
        return {
          scroll: document.documentElement.scrollWidth,
          canvasHeight: canvas.height,
          canvasBottom: canvas.bottom,
          toolbarRight: toolbar.right,
        };
      });
      expect(sizes.scroll).toBeLessThanOrEqual(390);
      expect(sizes.toolbarRight).toBeLessThanOrEqual(390);
      expect(sizes.canvasHeight).toBeGreaterThan(400);
      expect(Math.round(sizes.canvasBottom)).toBe(844);
      await shot(page, `board-phone-${theme}`);
      await page.getByText('Background', { exact: true }).click();
      await page.getByRole('dialog', { name: 'Background' }).waitFor();
      await shot(page, `board-phone-background-${theme}`);
      expect(errors).toEqual([]);
      await context.close();
    }
  });

  it('asks before leaving a board with unsaved changes; leaving anyway drops them, and a saved board leaves at once', async () => {
    const account = await registerEditorAccount(service.origin);
    const id = await boardVault(account, 'Case Beta');
    const { context, page, errors } = await signedInPage(account, { width: 1280, height: 860 }, 'dark', 'never');
    await unlockLobby(page, account);
    await openFromLobby(page, 'Case Beta');
    await addCard(page, 'Witness');
    expect(await saveButton(page).getAttribute('title')).toBe('Unsaved changes (Ctrl+S)');

    const question = page.getByRole('dialog', { name: 'Leave without saving?' });
    await page.getByTitle('Back to lobby').click();
    await question.waitFor();
    await shot(page, 'board-leave-question');
    await question.getByRole('button', { name: 'Stay' }).click();
    await question.waitFor({ state: 'detached' });
    expect(new URL(page.url()).pathname).toBe(`/boards/${id}`);
    // The browser's back is held the same way.
    await page.goBack();
    await question.getByRole('button', { name: 'Leave' }).click();
    await page.waitForURL(/\/vaults$/);
    expect(await storedTitles(account, id)).toEqual(['Case Beta']);

    // Saved, nothing is left to lose: back goes straight to the lobby.
    await openFromLobby(page, 'Case Beta');
    await addCard(page, 'Alibi');
    await page.keyboard.press('Control+s');
    await allSaved(page);
    await page.getByTitle('Back to lobby').click();
    await page.waitForURL(/\/vaults$/);
    expect(await question.count()).toBe(0);
    expect(await storedTitles(account, id)).toEqual(['Case Beta', 'Alibi']);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('leaving a board before its autosave falls due stores the change without asking', async () => {
    const account = await registerEditorAccount(service.origin);
    const id = await boardVault(account, 'Case Delta');
    // Every five minutes: the save is surely still owed when the page is left.
    const { context, page, errors } = await signedInPage(account, { width: 1280, height: 860 }, 'dark', '5m');
    await unlockLobby(page, account);
    await openFromLobby(page, 'Case Delta');
    await addCard(page, 'Footprint');
    expect(await saveButton(page).getAttribute('title')).toBe('Unsaved changes (Ctrl+S)');
    await page.getByTitle('Back to lobby').click();
    await page.waitForURL(/\/vaults$/);
    expect(await page.getByRole('dialog', { name: 'Leave without saving?' }).count()).toBe(0);
    await expect.poll(() => storedTitles(account, id)).toEqual(['Case Delta', 'Footprint']);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('with autosave off saves nothing by itself; Ctrl+S and the Save button save at once', async () => {
    const account = await registerEditorAccount(service.origin);
    const id = await boardVault(account, 'Case Gamma');
    const { context, page, errors } = await signedInPage(account, { width: 1280, height: 860 }, 'dark', 'never');
    await unlockLobby(page, account);
    await openFromLobby(page, 'Case Gamma');
    await addCard(page, 'Motive');
    // Past the board's two seconds after a change: still nothing stored.
    await afterPageTimer(page, 2500);
    expect(await saveButton(page).getAttribute('title')).toBe('Unsaved changes (Ctrl+S)');
    expect(await mindmapsApi.listVersions(id)).toHaveLength(1);

    await saveButton(page).click();
    await allSaved(page);
    expect(await storedTitles(account, id)).toEqual(['Case Gamma', 'Motive']);
    await addCard(page, 'Means', 260);
    await page.keyboard.press('Control+s');
    await allSaved(page);
    expect(await storedTitles(account, id)).toEqual(['Case Gamma', 'Motive', 'Means']);
    expect(await mindmapsApi.listVersions(id)).toHaveLength(3);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('refuses content that is no board instead of showing an empty board that would overwrite it', async () => {
    const account = await registerEditorAccount(service.origin);
    const map = mapDocument({
      id: 'root',
      text: 'A map, not a board',
      children: [{ id: 'n1', text: 'kept', children: [] }],
    });
    const id = await createVault(account.keys, 'Plain map', map);
    // Labelled wrongly: the lobby opens it at the board page's address.
    await mindmapsApi.updateMeta(id, { vault_labels: [BOARD_LABEL] });
    for (const viewport of [
      { width: 1280, height: 800 },
      { width: 390, height: 844 },
    ]) {
      const { context, page, errors } = await signedInPage(account, viewport);
      await unlockLobby(page, account);
      await page.locator('.cbn-vault-card').getByRole('button', { name: 'Plain map', exact: true }).first().click();
      await page.waitForURL(/\/boards\//);
      await page.getByRole('alert').filter({ hasText: 'cannot read as a board' }).waitFor();
      expect(await page.getByTestId('board-canvas').count()).toBe(0);
      await shot(page, `board-unreadable-${viewport.width}`);
      await page.getByRole('button', { name: 'Back to vaults' }).click();
      await page.waitForURL(/\/vaults$/);
      expect(errors).toEqual([]);
      await context.close();
    }
    expect((await storedDocument(account.keys, id)).document).toEqual(map);
  });
});
