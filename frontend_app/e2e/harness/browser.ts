import { execSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Browser, type BrowserContext, type LaunchOptions, type Page } from 'playwright-core';

/** Debian's Chromium; tests never download a browser of their own. */
export function chromiumPath(): string {
  const path = execSync('command -v chromium', { shell: '/bin/sh' }).toString().trim();
  if (!path) throw new Error('chromium is not installed (run make deps)');
  return path;
}

export const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
];

/**
 * Playwright's own 30 s default fails a wait that is merely slow on a busy
 * two-core machine. Every wait in these tests is for an event, so the only
 * bound is one that catches a hang, well inside the test's time-out.
 */
export const HANG_BOUND_MS = 240_000;

declare global {
  interface Window {
    __cbnToasts?: string[];
  }
}

/**
 * Keeps the text of every editor toast the page shows. A toast leaves after
 * a few seconds, and on a busy machine the test's next look can come later
 * than that; `toastShown` waits on this record instead of the screen.
 */
function recordToasts(): void {
  if (window.__cbnToasts) return;
  const seen: string[] = (window.__cbnToasts = []);
  const look = () => {
    for (const toast of document.querySelectorAll('.mm-shortcut-toast')) {
      const text = toast.textContent ?? '';
      if (seen[seen.length - 1] !== text) seen.push(text);
    }
  };
  new MutationObserver(look).observe(document, { childList: true, subtree: true, characterData: true });
}

/** Resolves once the page has shown a toast containing `text`, whether or not it is still on screen. */
export async function toastShown(page: Page, text: string): Promise<void> {
  await page.waitForFunction((wanted) => (window.__cbnToasts ?? []).some((t) => t.includes(wanted)), text);
}

function boundOnlyHangs(browser: Browser): Browser {
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    context.setDefaultTimeout(HANG_BOUND_MS);
    context.setDefaultNavigationTimeout(HANG_BOUND_MS);
    await context.addInitScript(recordToasts);
    return context;
  };
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (options) => {
    const page = await newPage(options);
    await page.addInitScript(recordToasts);
    page.setDefaultTimeout(HANG_BOUND_MS);
    page.setDefaultNavigationTimeout(HANG_BOUND_MS);
    return page;
  };
  return browser;
}

export async function launchBrowser(options: LaunchOptions = {}): Promise<Browser> {
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: CHROMIUM_FLAGS,
    headless: true,
    ...options,
  });
  return boundOnlyHangs(browser);
}

/**
 * A persistent profile in a fresh folder: needed where a test must keep
 * IndexedDB or a service worker across reloads of a whole browser.
 */
export async function launchPersistent(
  options: Parameters<typeof chromium.launchPersistentContext>[1] = {},
): Promise<{ context: BrowserContext; close: () => Promise<void> }> {
  const dir = mkdtempSync(join(tmpdir(), 'cbn-profile-'));
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: chromiumPath(),
    args: CHROMIUM_FLAGS,
    headless: true,
    ...options,
  });
  context.setDefaultTimeout(HANG_BOUND_MS);
  context.setDefaultNavigationTimeout(HANG_BOUND_MS);
  await context.addInitScript(recordToasts);
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * Resolves once a timer of `ms` set in the page now has fired. Page timers
 * fire in the order they fall due, so every timer the page set earlier with
 * a shorter delay (a long press, a hover delay, an autosave debounce) has
 * run by then, however slow the machine is. Only for checking that something
 * did not happen; wait for what should happen by its own sign.
 */
export function afterPageTimer(page: Page, ms: number): Promise<void> {
  return page.evaluate((delay) => new Promise<void>((done) => window.setTimeout(done, delay)), ms);
}
