// The whole-map picture of a map too large to draw at once, in Chromium: it
// is painted from the layout a part at a time, looks like the picture of the
// drawing itself, leaves no stretch of the picture empty, and a picture whose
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
  it('asks before saving text too small to read, saves nothing on Cancel, and draws all of it on Save anyway', async () => {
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

  it('draws a wide map across its whole width', async () => {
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

  it('painted from the layout, looks like the picture of the drawing itself', async () => {
    const page = await open(0);
    const result = await page.evaluate(async () => {
      const thumb = (() => {
        const c = document.createElement('canvas');
        c.width = 96;
        c.height = 64;
        const x = c.getContext('2d')!;
        const g = x.createLinearGradient(0, 0, 96, 64);
        g.addColorStop(0, '#f00');
        g.addColorStop(1, '#00f');
        x.fillStyle = g;
        x.fillRect(0, 0, 96, 64);
        return c.toDataURL('image/png');
      })();
      let n = 0;
      const node = (text: string, extra: object = {}, children: unknown[] = []) => ({
        id: `t${n++}`,
        text,
        children,
        ...extra,
      });
      const file = (i: number) => ({
        attachment_id: `a${i}`,
        name: `f${i}.pdf`,
        content_type: 'application/pdf',
        size_bytes: 1,
      });
      // Every part a node can show; the outermost nodes are plain, so both pictures have the same bounds.
      const tree = {
        id: 'root',
        text: 'Central Topic',
        children: [
          node('plain first'),
          node('Checked parent', { checked: true }, [
            node('done', { checked: true }),
            node('todo', { checked: false }),
          ]),
          node('Progress quarter', { progress: 25 }),
          node('Progress done', { progress: 100, icons: ['Star'] }),
          node('Icons', { progress: 0, icons: ['Star', 'Heart', 'Bug'] }),
          node('Own colour', { color: '#0ea5e9', icons: ['Flag'], checked: false, tags: ['later'] }),
          node('Tagged', { tags: ['later', 'a-very-long-tag-name'], notes: 'n', attachments: [file(1), file(2)] }),
          node('Dated', { startDate: '2026-12-20T09:00', endDate: '2026-12-24T18:30' }),
          node('Links', {
            urls: [{ url: 'https://example.com', label: 'Example site' }],
            link: { type: 'vault', id: 'v1', label: 'Plans vault' },
          }),
          node('Picture', { image: { thumb, w: 96, h: 64, name: 'p' } }),
          node('Folded', { collapsed: true }, [node('hidden')]),
          node('Two lines\nof text'),
          node('plain last'),
          node('Left', { side: 'left', icons: ['Star'] }, [node('left child', { progress: 50 })]),
        ],
      };
      const { session } = window.cbnEditor;
      session.commitTree(tree as unknown as typeof session.tree);
      session.select('');
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const live = document.querySelector<SVGSVGElement>('svg.mm-canvas')!;
      const { MapPictureRenderer, drawWholeMap } = window.cbnPicture!;
      const date = '2026-01-02T03:04:00Z';
      const drawn = await MapPictureRenderer.renderMapPicture(live, 'v1', date);
      const whole = drawWholeMap({
        tree: session.tree,
        layout: session.layout(),
        hiddenSides: session.hiddenSides,
        like: live,
      });
      const painted = await MapPictureRenderer.renderMapPicture(whole, 'v1', date);
      const a = drawn.getContext('2d')!.getImageData(0, 0, drawn.width, drawn.height).data;
      const b = painted.getContext('2d')!.getImageData(0, 0, painted.width, painted.height).data;
      let far = 0;
      let most = 0;
      for (let i = 0; i < Math.min(a.length, b.length); i += 4) {
        const d = Math.max(Math.abs(a[i]! - b[i]!), Math.abs(a[i + 1]! - b[i + 1]!), Math.abs(a[i + 2]! - b[i + 2]!));
        if (d > 32) far += 1;
        most = Math.max(most, d);
      }
      return { drawn: [drawn.width, drawn.height], painted: [painted.width, painted.height], far, most };
    });
    expect(result.painted).toEqual(result.drawn);
    // Text is placed to a fraction of a pixel apart: glyph edges differ a little, shapes not at all.
    const pixels = result.drawn[0]! * result.drawn[1]!;
    expect(result.far).toBeLessThan(pixels * 0.0005);
    expect(result.most).toBeLessThan(128);
  });
});
