// The whole-map picture of a map too large to draw at once, in Chromium: it
// is drawn band by band, every band lands in the picture, and a picture whose
// text would be too small to read is saved only when the user says so.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser } from './harness/browser';
import { startViteServer, type RunningViteServer } from './harness/viteServer';

let browser: Browser;
let server: RunningViteServer;

beforeAll(async () => {
  server = await startViteServer();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

declare global {
  interface Window {
    __pictures?: number[][];
  }
}

async function open(nodes: number): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  // The desktop host's save command, answered as its dialog would.
  await context.addInitScript(() => {
    window.__pictures = [];
    window.__CBN_DESKTOP__ = {
      invoke: async (command: string, payload?: unknown) => {
        if (command !== 'save_export_file') throw new Error(`no command ${command} here`);
        window.__pictures!.push(Array.from(payload as Uint8Array));
        return '/home/u/picture.png';
      },
    } as unknown as typeof window.__CBN_DESKTOP__;
  });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`${server.origin}/e2e/fixtures/editor.html?nodes=${nodes}&export=1`);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

async function choosePng(page: Page): Promise<void> {
  await page.click('button[data-label="Export"]');
  await page.getByRole('menuitem', { name: 'PNG image', exact: true }).click();
}

/** Which bands of `rows` picture rows hold anything but the background colour. */
function bandsWithContent(page: Page, png: number[], rows: number): Promise<{ height: number; empty: number[] }> {
  return page.evaluate(
    async ({ bytes, rows }) => {
      const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(bitmap, 0, 0);
      const data = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const bg = [data[0], data[1], data[2]];
      const empty: number[] = [];
      // The bottom strip holds the badges only; the margin above is the last band's.
      for (let top = 0; top + rows <= bitmap.height - rows; top += rows) {
        let seen = false;
        for (let y = top; y < top + rows && !seen; y += 1)
          for (let x = 0; x < bitmap.width && !seen; x += 1) {
            const i = (y * bitmap.width + x) * 4;
            seen = Math.abs(data[i]! - bg[0]!) + Math.abs(data[i + 1]! - bg[1]!) + Math.abs(data[i + 2]! - bg[2]!) > 40;
          }
        if (!seen) empty.push(top);
      }
      return { height: bitmap.height, empty };
    },
    { bytes: png, rows },
  );
}

describe('the picture of a large map', () => {
  it('asks before saving text too small to read, saves nothing on Cancel, and draws every band on Save anyway', async () => {
    const page = await open(3000);
    await choosePng(page);
    const dialog = page.getByRole('dialog', { name: 'Text too small to read' });
    await dialog.waitFor();
    expect(await dialog.textContent()).toMatch(/text about \d+(\.\d)? px high, too small to read/);
    expect(await dialog.textContent()).toContain('Markdown, FreeMind');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });

    await choosePng(page);
    await dialog.getByRole('button', { name: 'Save anyway' }).click();
    await page.waitForFunction(() => window.__pictures!.length > 0);
    const pictures = await page.evaluate(() => window.__pictures!);
    // The cancelled export saved nothing; the second saved one picture.
    expect(pictures).toHaveLength(1);
    const { height, empty } = await bandsWithContent(page, pictures[0]!, 64);
    expect(height).toBe(16_384);
    expect(empty).toEqual([]);
  });
});
