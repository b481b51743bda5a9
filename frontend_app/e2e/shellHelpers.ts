import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';

/** The built app under test: dist, or the folder named by CBN_DIST_DIR. */
export const distDir = resolve(process.env.CBN_DIST_DIR ?? join(__dirname, '../dist'));

/** A private copy of the build that a test may change. */
export function copyOfDist(): { dir: string; remove: () => void } {
  const dir = mkdtempSync(join(tmpdir(), 'cbn-dist-'));
  cpSync(distDir, dir, { recursive: true });
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/**
 * Sets local storage to exactly these persisted stores before the page's
 * first script runs (later reloads of the page keep what it wrote).
 */
export async function seedStorage(page: Page, values: Record<string, unknown>): Promise<void> {
  await page.addInitScript((entries) => {
    if (sessionStorage.getItem('__seeded')) return;
    sessionStorage.setItem('__seeded', '1');
    localStorage.clear();
    for (const [key, state] of Object.entries(entries)) {
      localStorage.setItem(key, JSON.stringify({ state, version: 0 }));
    }
  }, values);
}

/** The page's title: its h1, or the heading of the dialog a page opens with (e.g. unlock). */
export async function headingText(page: Page): Promise<string> {
  await page.waitForSelector('h1, [role="dialog"] h2');
  if (await page.$('h1')) return (await page.textContent('h1')) ?? '';
  return (await page.textContent('[role="dialog"] h2'))?.trim() ?? '';
}

export function pathOf(page: Page): string {
  return new URL(page.url()).pathname;
}

export const SIGNED_IN = { 'cobaltnest-auth': { accessToken: 'token', refreshToken: 'refresh', username: 'ann' } };
