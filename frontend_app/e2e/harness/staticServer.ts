import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, resolve } from 'node:path';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.wasm': 'application/wasm',
  '.md': 'text/markdown; charset=utf-8',
};

export interface RunningServer {
  origin: string;
  close: () => Promise<void>;
}

export interface ServeOptions {
  /** Unknown paths answer index.html, as a single-page app expects (the default); else 404. */
  singlePage?: boolean;
  /** Sent with every answer. */
  headers?: Record<string, string>;
}

/** Serves a built app folder, by default with the single-page fallback to index.html. */
export async function serveStatic(
  root = resolve(__dirname, '../../dist'),
  { singlePage = true, headers = {} }: ServeOptions = {},
): Promise<RunningServer> {
  if (singlePage && !existsSync(join(root, 'index.html'))) {
    throw new Error(`${root} has no index.html: build the web app first (npm run build)`);
  }
  const server: Server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://x');
    const rel = normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(root, rel);
    const found = file.startsWith(root) && existsSync(file) && !statSync(file).isDirectory();
    for (const [name, value] of Object.entries(headers)) res.setHeader(name, value);
    if (!found && !singlePage) {
      res.statusCode = 404;
      res.end();
      return;
    }
    if (!found) file = join(root, 'index.html');
    res.setHeader('Content-Type', TYPES[extname(file)] ?? 'application/octet-stream');
    res.setHeader('Cache-Control', 'no-store');
    createReadStream(file).pipe(res);
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((ok) => server.close(() => ok())),
  };
}
