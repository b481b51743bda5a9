import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser } from './harness/browser';
import { serveStatic, type RunningServer } from './harness/staticServer';
import { distDir, headingText } from './shellHelpers';

let browser: Browser;
let server: RunningServer;
beforeAll(async () => {
  server = await serveStatic(distDir);
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

interface Painted {
  className: string;
  background: string;
  accent: string;
  /** The root's inline colour scheme, which the browser's own controls are drawn in before the stylesheet is in. */
  scheme: string;
}

declare global {
  interface Window {
    __firstFrame?: Painted;
    __domReady?: Painted;
  }
}

/**
 * Records the root's look at DOMContentLoaded and in the first animation
 * frame, which runs just before the first paint, once the stylesheet is in.
 */
async function paintedAt(page: Page, raw: Record<string, string>) {
  await page.addInitScript((values) => {
    if (!sessionStorage.getItem('__seeded')) {
      sessionStorage.setItem('__seeded', '1');
      for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
    }
    const snapshot = () => {
      const root = document.documentElement;
      return {
        className: root.className,
        background: getComputedStyle(root).backgroundColor,
        accent: root.style.getPropertyValue('--accent'),
        scheme: root.style.getPropertyValue('color-scheme'),
      };
    };
    requestAnimationFrame(() => (window.__firstFrame = snapshot()));
    document.addEventListener('DOMContentLoaded', () => (window.__domReady = snapshot()));
  }, raw);
  await page.goto(server.origin + '/login');
  await headingText(page);
  return page.evaluate(() => ({ firstFrame: window.__firstFrame!, domReady: window.__domReady! }));
}

// Every case starts from empty storage.
async function freshPage(): Promise<Page> {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  const page = await context.newPage();
  // Closing the page closes its context; when the browser went first (the
  // file's end), there is nothing left to close.
  page.on('close', () => void context.close().catch(() => undefined));
  return page;
}

const theme = (state: unknown) => JSON.stringify({ state, version: 0 });
const LIGHT_SURFACE = 'rgb(248, 250, 252)';
const DARK_SURFACE = 'rgb(15, 23, 42)';

describe('early theme', () => {
  it.each([
    [
      'a stored light theme',
      { 'cobaltnest-theme': theme({ mode: 'light', primaryColor: '#0ea5e9' }) },
      'dark light',
      LIGHT_SURFACE,
      '#0ea5e9',
      'light',
    ],
    ['the older key', { 'dusk-fold-theme': theme({ mode: 'light' }) }, 'dark light', LIGHT_SURFACE, '', 'light'],
    ['no stored theme', {}, 'dark', DARK_SURFACE, '', 'dark'],
    ['a damaged value', { 'cobaltnest-theme': '{"state":' }, 'dark', DARK_SURFACE, '', 'dark'],
  ])('%s is on the root before the first paint', async (_name, raw, className, background, accent, scheme) => {
    const page = await freshPage();
    const { firstFrame, domReady } = await paintedAt(page, raw);
    expect(domReady.className).toBe(className);
    expect(domReady.accent).toBe(accent);
    expect(domReady.scheme).toBe(scheme);
    expect(firstFrame).toEqual({ className, background, accent, scheme });
    await page.close();
  });

  it('follows the theme store after the first render', async () => {
    const page = await freshPage();
    await paintedAt(page, { 'cobaltnest-theme': theme({ mode: 'light' }) });
    // The app's own theme button comes later; flipping the stored mode and
    // reloading is what a settings change in another tab amounts to.
    await page.evaluate(() =>
      localStorage.setItem(
        'cobaltnest-theme',
        JSON.stringify({ state: { mode: 'dark', canvasColor: '#0f172a' }, version: 0 }),
      ),
    );
    await page.reload();
    await headingText(page);
    const look = await page.evaluate(() => ({
      className: document.documentElement.className,
      accent: document.documentElement.style.getPropertyValue('--accent'),
      hover: document.documentElement.style.getPropertyValue('--accent-hover'),
      nodeFill: document.documentElement.style.getPropertyValue('--mm-node-fill'),
      scheme: document.documentElement.style.getPropertyValue('color-scheme'),
    }));
    expect(look).toEqual({
      className: 'dark',
      accent: '#6366f1',
      hover: '#4a4dd8',
      nodeFill: '#252c3d',
      scheme: 'dark',
    });
    await page.close();
  });
});
