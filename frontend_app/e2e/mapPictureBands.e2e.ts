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

/** The picture's size, and which bands of `step` pixels across its longer side hold only the background. */
function emptyBands(
  page: Page,
  png: number[],
  step: number,
): Promise<{ width: number; height: number; empty: number[] }> {
  return page.evaluate(
    async ({ bytes, step }) => {
      const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
      const { width, height } = bitmap;
      const canvas = new OffscreenCanvas(width, height);
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(bitmap, 0, 0);
      const data = ctx.getImageData(0, 0, width, height).data;
      const across = width > height;
      const differs = (x: number, y: number) => {
        const i = (y * width + x) * 4;
        return (
          Math.abs(data[i]! - data[0]!) + Math.abs(data[i + 1]! - data[1]!) + Math.abs(data[i + 2]! - data[2]!) > 40
        );
      };
      const empty: number[] = [];
      // The last band holds the margin and the badges' strip.
      const length = across ? width : height;
      for (let start = 0; start + 2 * step <= length; start += step) {
        let seen = false;
        for (let a = start; a < start + step && !seen; a += 1)
          for (let b = 0; b < (across ? height : width) && !seen; b += 1) seen = across ? differs(a, b) : differs(b, a);
        if (!seen) empty.push(start);
      }
      return { width, height, empty };
    },
    { bytes: png, step },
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
    const { height, empty } = await emptyBands(page, pictures[0]!, 64);
    expect(height).toBe(16_384);
    expect(empty).toEqual([]);
  });

  it('cuts a wide map into bands across its width, and draws every one', async () => {
    const page = await open(0);
    // Two chains of 900 nodes, one each side: far wider than tall.
    await page.evaluate(() => {
      const chain = (side: 'left' | 'right') => {
        let node = { id: `${side}900`, text: `${side} 900`, children: [] as unknown[] };
        for (let i = 899; i >= 1; i -= 1) node = { id: `${side}${i}`, text: `${side} ${i}`, children: [node] };
        return { ...node, side };
      };
      const { session } = window.cbnEditor;
      session.commitTree({ ...session.tree, children: [chain('left'), chain('right')] } as typeof session.tree);
    });
    await page.waitForSelector('g[data-node="right1"]');
    await choosePng(page);
    await page.getByRole('button', { name: 'Save anyway' }).click();
    await page.waitForFunction(() => window.__pictures!.length > 0);
    const { width, empty } = await emptyBands(page, (await page.evaluate(() => window.__pictures!))[0]!, 64);
    expect(width).toBe(16_384);
    expect(empty).toEqual([]);
  });
});
