// The editor stylesheet as the browser applies it: theme variables, a custom
// canvas colour, the stacking order, and a picture of the fixture map in each
// theme kept as the reference (e2e/reference/canvas-*.png).
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { afterPageTimer } from './harness/browser';
import { openCanvas, startCanvasEnv, type CanvasEnv } from './fixtures/canvasPage';

let env: CanvasEnv;
beforeAll(async () => {
  env = await startCanvasEnv();
});
afterAll(async () => {
  await env?.close();
});

const ACCENT = '#7c3aed';
// variable: [dark, light]
const THEME: Record<string, [string, string]> = {
  '--mm-root-fill': [ACCENT, ACCENT],
  '--mm-root-stroke': [ACCENT, ACCENT],
  '--mm-root-text': ['#ffffff', '#ffffff'],
  '--mm-node-fill': ['#1e293b', '#ffffff'],
  '--mm-node-stroke': ['#334155', '#cbd5e1'],
  '--mm-node-text': ['#e2e8f0', '#1e293b'],
  '--mm-canvas-bg': ['#0f172a', '#f1f5f9'],
  '--mm-connection': [ACCENT, ACCENT],
  '--mm-collapse-fill': ['#1e293b', '#f8fafc'],
  '--mm-collapse-stroke': ['#475569', '#94a3b8'],
  '--mm-collapse-text': ['#94a3b8', '#475569'],
  '--mm-toolbar-bg': ['#0f172a', '#ffffff'],
  '--mm-toolbar-border': ['#1e293b', '#e2e8f0'],
  '--mm-statusbar-bg': ['#0a1120', '#f8fafc'],
  '--mm-statusbar-text': ['#64748b', '#64748b'],
  '--mm-notes-bg': ['#111827', '#ffffff'],
  '--mm-notes-border': ['#1e293b', '#e2e8f0'],
  '--mm-shortcuts-bg': ['#111827', '#ffffff'],
  '--mm-btn-bg': ['#1e293b', '#f1f5f9'],
  '--mm-btn-hover': ['#273548', '#e2e8f0'],
  '--mm-btn-border': ['#334155', '#cbd5e1'],
  '--mm-btn-text': ['#94a3b8', '#64748b'],
  '--mm-btn-text-hover': ['#e2e8f0', '#1e293b'],
};

function readVariables(page: Page): Promise<Record<string, string>> {
  return page.evaluate((names) => {
    const style = getComputedStyle(document.documentElement);
    return Object.fromEntries(names.map((n) => [n, style.getPropertyValue(n).trim().toLowerCase()]));
  }, Object.keys(THEME));
}

describe('theme variables', () => {
  it('switching to light changes every variable at once; a custom canvas colour leaves the root and connections on the accent', async () => {
    const page = await openCanvas(env);
    expect(await readVariables(page)).toEqual(
      Object.fromEntries(Object.entries(THEME).map(([k, [dark]]) => [k, dark])),
    );
    await page.evaluate(() => document.documentElement.classList.add('light'));
    expect(await readVariables(page)).toEqual(
      Object.fromEntries(Object.entries(THEME).map(([k, [, light]]) => [k, light])),
    );

    await page.evaluate(() => window.cbnCanvas.applyCanvasColor(document.documentElement, '#3b2f1e'));
    const custom = await readVariables(page);
    for (const kept of ['--mm-root-fill', '--mm-root-stroke', '--mm-root-text', '--mm-connection']) {
      expect(custom[kept]).toBe(THEME[kept]![1]);
    }
    expect(custom['--mm-canvas-bg']).toBe('#3b2f1e');
    const rootFill = await page.locator('g[data-node="root"] > rect').evaluate((r) => getComputedStyle(r).fill);
    expect(rootFill).toBe('rgb(124, 58, 237)');
  });

  it.each([
    { density: 'standard', h: '32px', icon: '15px', row: '44px' },
    { density: 'lean', h: '28px', icon: '14px', row: '38px' },
    { density: 'large', h: '44px', icon: '22px', row: '56px' },
  ])('density $density sizes the toolbar buttons', async ({ density, h, icon, row }) => {
    const page = await openCanvas(env);
    const sizes = await page.evaluate((d) => {
      const root = document.createElement('div');
      root.className = 'mm-root';
      root.dataset.density = d;
      document.body.append(root);
      const s = getComputedStyle(root);
      return [
        s.getPropertyValue('--mm-btn-h'),
        s.getPropertyValue('--mm-btn-icon'),
        s.getPropertyValue('--mm-toolbar-h'),
      ].map((v) => v.trim());
    }, density);
    expect(sizes).toEqual([h, icon, row]);
  });
});

describe('stacking order', () => {
  it('keeps the toast above the context menu backdrop and below modal dialogs, and the card above pickers', async () => {
    const page = await openCanvas(env);
    const z = await page.evaluate(() => {
      const of = (cls: string) => {
        const el = document.createElement('div');
        el.className = cls;
        document.body.append(el);
        return Number(getComputedStyle(el).zIndex);
      };
      return {
        backdrop: of('mm-context-backdrop'),
        toast: of('mm-shortcut-toast'),
        menu: of('mm-context-menu'),
        overlay: of('mm-overlay'),
        dialog: of('mm-date-dialog'),
        picker: of('mm-color-picker-v2'),
        card: of('mm-note-hover'),
        toolbar: of('mm-toolbar'),
        notes: of('mm-notes-panel'),
        preview: of('mm-attachment-preview-modal'),
      };
    });
    expect(z.toast).toBeGreaterThan(z.backdrop);
    expect(z.toast).toBeLessThan(z.overlay);
    expect(z.menu).toBe(300);
    expect([z.toolbar, z.picker, z.card, z.overlay, z.dialog, z.notes, z.preview]).toEqual([
      10, 200, 260, 399, 400, 520, 801,
    ]);
  });
});

const referenceDir = resolve(__dirname, 'reference');

/** Share of pixels whose colour differs noticeably between two PNGs of one size (1 when sizes differ). */
async function differingShare(page: Page, a: Buffer, b: Buffer): Promise<number> {
  return page.evaluate(
    async ([x, y]) => {
      const pixels = async (b64: string) => {
        const blob = await (await fetch(`data:image/png;base64,${b64}`)).blob();
        const bitmap = await createImageBitmap(blob);
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const ctx = canvas.getContext('2d')!;
        ctx.drawImage(bitmap, 0, 0);
        return ctx.getImageData(0, 0, bitmap.width, bitmap.height);
      };
      const [p, q] = [await pixels(x), await pixels(y)];
      if (p.width !== q.width || p.height !== q.height) return 1;
      let differing = 0;
      for (let i = 0; i < p.data.length; i += 4) {
        const d = Math.max(
          Math.abs(p.data[i]! - q.data[i]!),
          Math.abs(p.data[i + 1]! - q.data[i + 1]!),
          Math.abs(p.data[i + 2]! - q.data[i + 2]!),
        );
        if (d > 48) differing += 1;
      }
      return differing / (p.width * p.height);
    },
    [a.toString('base64'), b.toString('base64')] as const,
  );
}

describe('reference pictures', () => {
  // Loose on purpose: fonts differ between machines. CBN_UPDATE_REFERENCE=1 rewrites them.
  it.each(['dark', 'light'])('the fixture map in the %s theme looks like its reference', async (theme) => {
    const page = await openCanvas(env, { query: `theme=${theme}`, viewport: { width: 1000, height: 640 } });
    await page.mouse.move(0, 0);
    await afterPageTimer(page, 200);
    const shot = await page.screenshot();
    const file = join(referenceDir, `canvas-${theme}.png`);
    if (process.env.CBN_UPDATE_REFERENCE === '1' || !existsSync(file)) {
      mkdirSync(referenceDir, { recursive: true });
      writeFileSync(file, shot);
    }
    expect(await differingShare(page, shot, readFileSync(file))).toBeLessThan(0.03);
  });
});
