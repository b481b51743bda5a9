// The editor's PNG and PDF exports in Chromium: the PNG's size follows the
// map's content, its badge and node colours land where they should, and the
// PDF, rasterised by poppler's pdftoppm, shows the same picture on an A4
// landscape page with the title read back exactly by pdfinfo.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { SERVER_URL_KEY } from '../src/api';
import type { MapNode } from '../src/map';
import { CULL_FROM_NODES } from '../src/editor/canvas/visibleArea';
import { SITE_ADDRESS } from '../src/exchange/mapPicture/badges';
import { SMALL_TEXT_TEXTS } from '../src/exchange/mapPicture/messages';
import { AUTH_STORE_KEY } from '../src/shell';
import {
  builtApp,
  createVault,
  mapDocument,
  registerEditorAccount,
  type EditorAccount,
} from './fixtures/editorAccount';
import { launchBrowser, toastShown } from './harness/browser';
import { startService, type RunningService } from './harness/service';

const hasPoppler = existsSync('/usr/bin/pdftoppm') && existsSync('/usr/bin/pdfinfo');
// Kept for a person to look at when CBN_E2E_ARTIFACTS names a folder.
const artifacts = process.env.CBN_E2E_ARTIFACTS ?? mkdtempSync(join(tmpdir(), 'cbn-map-picture-'));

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
    __saved?: { bytes: number[]; fileName: string }[];
  }
}

type Rgb = [number, number, number];

const tree = (): MapNode => ({
  id: 'root',
  text: 'Plan',
  children: [
    { id: 'a', text: 'Left idea', side: 'left', children: [] },
    { id: 'b', text: 'Right idea', children: [{ id: 'c', text: 'Detail with a longer text', children: [] }] },
  ],
});

/** The editor inside the desktop host: its bridge answers the save command like the native dialog. */
async function openEditor(id: string, shownNode = 'c'): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ serviceWorkers: 'block', viewport: { width: 1280, height: 800 } });
  const auth = JSON.stringify({
    state: { accessToken: account.accessToken, refreshToken: account.refreshToken, username: account.username },
    version: 0,
  });
  await context.addInitScript(
    ([serverKey, origin, authKey, authValue]) => {
      localStorage.setItem(serverKey, origin);
      if (!localStorage.getItem(authKey)) localStorage.setItem(authKey, authValue);
      window.__saved = [];
      window.__CBN_DESKTOP__ = {
        invoke: async (command: string, payload?: unknown, headers?: Record<string, string>) => {
          if (command !== 'save_export_file') throw `no command ${command} here`;
          const name = new TextDecoder().decode(
            Uint8Array.from(atob(headers?.['x-file-name'] ?? ''), (c) => c.charCodeAt(0)),
          );
          window.__saved!.push({ bytes: Array.from(payload as Uint8Array), fileName: name });
          return `/home/u/${name}`;
        },
        setZoom: async () => {},
        readClipboardImage: async () => null,
      };
    },
    [SERVER_URL_KEY, service.origin, AUTH_STORE_KEY, auth] as const,
  );
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`${service.origin}/vaults/${id}`);
  await page.getByPlaceholder('Enter your passphrase').fill(account.password);
  await page.getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.locator(`g[data-node="${shownNode}"]`).first().waitFor();
  return { context, page };
}

/** Exports through the menu; `smallText` answers the question asked first when the text would be unreadable. */
async function exportAs(
  page: Page,
  label: string,
  smallText?: 'confirm',
): Promise<{ bytes: Buffer; fileName: string }> {
  const before = await page.evaluate(() => window.__saved!.length);
  await page.click('button[data-label="Export"]');
  await page.getByRole('menuitem', { name: label, exact: true }).click();
  if (smallText) {
    const dialog = page.getByRole('dialog').filter({ hasText: SMALL_TEXT_TEXTS.title });
    await dialog.getByRole('button', { name: SMALL_TEXT_TEXTS.confirm }).click();
  }
  await page.waitForFunction((n) => window.__saved!.length > n, before);
  const saved = await page.evaluate((n) => window.__saved![n]!, before);
  await toastShown(page, `/home/u/${saved.fileName}`);
  return { bytes: Buffer.from(saved.bytes), fileName: saved.fileName };
}

interface Expected {
  width: number;
  height: number;
  scale: number;
  /** Picture pixels of the emblem's centre and of a point on its violet disc. */
  emblemCentre: [number, number];
  emblemDisc: [number, number];
  /** A picture pixel inside the root node's box, away from its text. */
  rootPoint: [number, number];
  accent: Rgb;
  background: Rgb;
}

/** Where things must land, worked out from the live drawing with the picture's own rules. */
function expectedPicture(page: Page, site: string): Promise<Expected> {
  return page.evaluate((siteAddress) => {
    const svg = document.querySelector('svg.mm-canvas') as SVGSVGElement;
    const boxes = ['mm-connections', 'mm-nodes'].map((c) => (svg.querySelector(`g.${c}`) as SVGGElement).getBBox());
    const x0 = Math.min(...boxes.map((b) => b.x));
    const y0 = Math.min(...boxes.map((b) => b.y));
    const x1 = Math.max(...boxes.map((b) => b.x + b.width));
    const y1 = Math.max(...boxes.map((b) => b.y + b.height));
    const W = Math.ceil(x1 - x0 + 80);
    const H = Math.ceil(y1 - y0 + 160);
    const s = Math.min(2, Math.sqrt(16_000_000 / (W * H)), 16_384 / W, 16_384 / H);
    const width = Math.round(W * s);
    const height = Math.round(H * s);
    const ctx = document.createElement('canvas').getContext('2d')!;
    ctx.font = `700 ${11 * s}px ui-sans-serif, system-ui, -apple-system, sans-serif`;
    const u = 14 * s;
    const bw = 16 * s + u + 6 * s + ctx.measureText(siteAddress).width;
    const bh = u + 12 * s;
    const cx = width - 14 * s - bw + 8 * s + u / 2;
    const cy = height - 14 * s - bh / 2;
    const rect = svg.querySelector('g[data-node="root"] rect') as SVGRectElement;
    // The node is drawn in its own units inside the group that places it.
    const place = (rect.parentElement?.parentElement as unknown as SVGGElement).transform.baseVal.consolidate()?.matrix;
    const own = rect.getBBox();
    const r = { x: own.x + (place?.e ?? 0), y: own.y + (place?.f ?? 0), width: own.width, height: own.height };
    const colour = (css: string): [number, number, number] => {
      ctx.fillStyle = css;
      const hex = String(ctx.fillStyle);
      return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];
    };
    const style = getComputedStyle(document.documentElement);
    return {
      width,
      height,
      scale: s,
      emblemCentre: [cx, cy],
      emblemDisc: [cx, cy + 0.2 * u],
      rootPoint: [(r.x + 8 - x0 + 40) * s, (r.y + r.height / 2 - y0 + 40) * s],
      accent: colour(style.getPropertyValue('--accent').trim()),
      background: colour(style.getPropertyValue('--mm-canvas-bg').trim() || '#0f172a'),
    } as Expected;
  }, site);
}

/** The colours of a PNG at the given pixels, decoded by the browser. */
function pngPixels(page: Page, png: Buffer, points: [number, number][]): Promise<Rgb[]> {
  return page.evaluate(
    async ({ base64, points }) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(bitmap, 0, 0);
      return points.map(([x, y]) => {
        const d = ctx.getImageData(Math.round(x), Math.round(y), 1, 1).data;
        return [d[0], d[1], d[2]] as [number, number, number];
      });
    },
    { base64: png.toString('base64'), points },
  );
}

/** A binary PPM (P6) as width, height and an RGB reader. */
function readPpm(bytes: Buffer): { width: number; height: number; at: (x: number, y: number) => Rgb } {
  const header = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(bytes.subarray(0, 64).toString('latin1'));
  if (!header) throw new Error('not a PPM');
  const [whole, w, h] = header;
  const width = Number(w);
  const offset = Buffer.byteLength(whole!, 'latin1');
  return {
    width,
    height: Number(h),
    at: (x, y) => {
      const i = offset + (Math.round(y) * width + Math.round(x)) * 3;
      return [bytes[i]!, bytes[i + 1]!, bytes[i + 2]!];
    },
  };
}

const near = (actual: Rgb, expected: Rgb, tolerance = 24) =>
  actual.every((c, i) => Math.abs(c - expected[i]!) <= tolerance);

describe('map pictures in the browser', () => {
  it('exports the whole map as a PNG sized by its content, with the badges and the canvas colours', async () => {
    const id = await createVault(account.keys, 'Plan (draft) č', mapDocument(tree()));
    const { context, page } = await openEditor(id);
    try {
      // Panned and zoomed away: the picture does not depend on the view.
      await page.mouse.move(600, 400);
      await page.mouse.wheel(0, 400);
      const expected = await expectedPicture(page, SITE_ADDRESS);
      const { bytes, fileName } = await exportAs(page, 'PNG image');
      writeFileSync(join(artifacts, fileName), bytes);

      expect(fileName).toBe('Plan (draft) č-v1.png');
      expect(bytes.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
      expect(bytes.subarray(12, 16).toString('latin1')).toBe('IHDR');
      expect([bytes.readUInt32BE(16), bytes.readUInt32BE(20)]).toEqual([expected.width, expected.height]);
      // A small map is drawn at twice its size.
      expect(expected.scale).toBe(2);

      const [centre, disc, rootFill, corner] = await pngPixels(page, bytes, [
        expected.emblemCentre,
        expected.emblemDisc,
        expected.rootPoint,
        [3, 3],
      ]);
      expect(near(centre!, [0xdd, 0xd6, 0xfe]), `emblem centre ${centre}`).toBe(true);
      expect(near(disc!, [0x7c, 0x3a, 0xed]), `emblem disc ${disc}`).toBe(true);
      expect(near(rootFill!, expected.accent), `root fill ${rootFill} vs accent ${expected.accent}`).toBe(true);
      expect(near(corner!, expected.background, 2), `background ${corner}`).toBe(true);
    } finally {
      await context.close();
    }
  });

  it('draws every node of a map too large for the canvas to draw whole', async () => {
    // The fewest nodes the canvas culls, in two chains about 225,000 units wide: the canvas draws only
    // those near the view, and a chain is the cheapest shape to lay out and draw.
    const perSide = Math.ceil(CULL_FROM_NODES / 2);
    const chain = (side: 'left' | 'right', n: number): MapNode => {
      let node: MapNode = { id: `${side}${n}`, text: `${side} ${n}`, children: [] };
      for (let i = n - 1; i >= 1; i -= 1) node = { id: `${side}${i}`, text: `${side} ${i}`, children: [node] };
      return { ...node, side };
    };
    const big: MapNode = { id: 'root', text: 'Long', children: [chain('left', perSide), chain('right', perSide)] };
    const id = await createVault(account.keys, 'Long', mapDocument(big));
    const { context, page } = await openEditor(id, 'right1');
    try {
      const drawn = await page.locator('g.mm-nodes > g').count();
      expect(drawn).toBeLessThan(2 * perSide + 1);
      // Text this small is asked about before anything is saved.
      const { bytes } = await exportAs(page, 'PNG image', 'confirm');
      // The whole width reaches the side limit; what the canvas draws would be far narrower at twice its size.
      expect(bytes.readUInt32BE(16)).toBe(16_384);
      expect(bytes.readUInt32BE(20)).toBeLessThan(200);
      // The drawing made for the picture is gone again.
      expect(await page.locator('g.mm-nodes').count()).toBe(1);
    } finally {
      await context.close();
    }
  });

  it.skipIf(!hasPoppler)(
    'exports a one-page A4 PDF that poppler renders with the picture centred and reads the title of',
    async () => {
      const id = await createVault(account.keys, 'Plan (draft) č', mapDocument(tree()));
      const { context, page } = await openEditor(id);
      try {
        const expected = await expectedPicture(page, SITE_ADDRESS);
        const { bytes, fileName } = await exportAs(page, 'PDF document');
        expect(fileName).toBe('Plan (draft) č-v1.pdf');
        const pdf = join(artifacts, fileName);
        writeFileSync(pdf, bytes);

        const info = execFileSync('pdfinfo', ['-enc', 'UTF-8', pdf], { encoding: 'utf8' });
        expect(info).toMatch(/^Title:\s+Plan \(draft\) č-v1$/m);
        expect(info).toMatch(/^Creator:\s+Duskfold$/m);
        expect(info).toMatch(/^Pages:\s+1$/m);
        expect(info).toMatch(/^Page size:\s+841\.89 x 595\.28 pts/m);

        // At 72 dpi one pixel is one point.
        execFileSync('pdftoppm', ['-r', '72', '-singlefile', pdf, join(artifacts, 'page')]);
        const ppm = readPpm(readFileSync(join(artifacts, 'page.ppm')));
        expect([ppm.width, ppm.height]).toEqual([Math.ceil(841.89), Math.ceil(595.28)]);

        const k = Math.min(805.89 / expected.width, 559.28 / expected.height);
        const left = (841.89 - expected.width * k) / 2;
        const top = (595.28 - expected.height * k) / 2;
        const onPage = ([x, y]: [number, number]): [number, number] => [left + x * k, top + y * k];
        // The page outside the picture stays white; inside, the map's background, root and emblem.
        expect(ppm.at(2, 2)).toEqual([255, 255, 255]);
        expect(ppm.at(839, 592)).toEqual([255, 255, 255]);
        expect(near(ppm.at(...onPage([6, 6])), expected.background, 12)).toBe(true);
        const root = ppm.at(...onPage(expected.rootPoint));
        expect(near(root, expected.accent, 40), `root ${root}`).toBe(true);
        const emblem = ppm.at(...onPage(expected.emblemDisc));
        expect(near(emblem, [0x7c, 0x3a, 0xed], 48), `emblem ${emblem}`).toBe(true);
      } finally {
        await context.close();
      }
    },
  );
});
