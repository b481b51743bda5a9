import { mkdtempSync, rmSync } from 'node:fs';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createServer } from 'vite';

export interface RunningViteServer {
  origin: string;
  close: () => Promise<void>;
}

/**
 * Vite's dev server over the app sources on a free loopback port, for tests
 * that load a source module into a fixture page (e2e/fixtures/*.html) without
 * a build. Each server gets its own dependency cache, so parallel runs do
 * not fight over node_modules/.vite.
 */
export async function startViteServer(
  root = resolve(__dirname, '../..'),
  headers: Record<string, string> = {},
): Promise<RunningViteServer> {
  const cacheDir = mkdtempSync(join(tmpdir(), 'cbn-vite-cache-'));
  const server = await createServer({
    root,
    cacheDir,
    logLevel: 'error',
    clearScreen: false,
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, ws: false, watch: null, headers },
  });
  await server.listen();
  const address = server.httpServer?.address() as AddressInfo | null;
  if (!address) {
    await server.close();
    rmSync(cacheDir, { recursive: true, force: true });
    throw new Error('vite dev server did not start');
  }
  return {
    origin: `http://127.0.0.1:${address.port}`,
    close: async () => {
      await server.close();
      rmSync(cacheDir, { recursive: true, force: true });
    },
  };
}

/** The headers that make the service's pages cross-origin isolated. */
export const ISOLATION_HEADERS = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'credentialless',
};
