// The fixture pages (e2e/fixtures/*.html) built once for the whole run. A
// page of the dev server loads some 250 modules one by one, which a fresh
// browser context does again for every test; built, it loads a few files.
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import { build } from 'vite';
import appConfig from '../../vite.config';

const root = resolve(__dirname, '../..');
const fixtures = join(root, 'e2e/fixtures');

/** Builds every fixture page into a fresh folder (under e2e/fixtures there, as on the dev server). */
export async function buildFixtures(): Promise<{ dir: string; remove: () => void }> {
  const dir = mkdtempSync(join(tmpdir(), 'cbn-fixtures-'));
  const pages = readdirSync(fixtures).filter((name) => name.endsWith('.html'));
  try {
    await build({
      root,
      // The app's own settings, without the plugins that make the app's host page and offline worker.
      configFile: false,
      logLevel: 'warn',
      plugins: [react()],
      define: appConfig.define,
      worker: appConfig.worker,
      build: {
        outDir: dir,
        emptyOutDir: true,
        sourcemap: false,
        minify: false,
        assetsInlineLimit: appConfig.build?.assetsInlineLimit,
        rollupOptions: { input: Object.fromEntries(pages.map((name) => [name, join(fixtures, name)])) },
      },
    });
  } catch (error) {
    rmSync(dir, { recursive: true, force: true });
    throw error;
  }
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}
