import { join, resolve } from 'node:path';
import type { Plugin, ResolvedConfig } from 'vite';
import { configDefaults, defineConfig } from 'vitest/config';
import { appVersion } from './appVersion';
import react from '@vitejs/plugin-react';

// The default service origin the built app talks to when it is not served
// by the service itself (inside the desktop host). Set at build time.
const defaultApiOrigin = process.env.CBN_DEFAULT_API_ORIGIN ?? 'http://127.0.0.1:8787';
// Where the hosted web app lives; the host page links it as canonical.
const hostedWebOrigin = (process.env.CBN_HOSTED_WEB_ORIGIN ?? 'https://app.cobaltnest.com').replace(/\/+$/, '');

// Unit tests that read dates in a zone west of UTC.
const WEST_OF_UTC_TESTS = 'src/**/*.westOfUtc.test.{ts,tsx}';

// Chunks fetched only when first needed, so the offline precache skips them.
const LAZY_ONLY_CHUNKS = {
  noteEditor: 'note-editor',
  pdfRenderer: 'pdf-renderer',
} as const;

/** Fills the host page's build settings. */
function hostPageSettings(): Plugin {
  return {
    name: 'cbn-host-page-settings',
    transformIndexHtml: (html) => html.replaceAll('%CBN_HOSTED_WEB_ORIGIN%', hostedWebOrigin),
  };
}

// A build with a bot-check site key pulls one outside script onto the
// sign-in pages; its page then carries a policy that lets scripts and frames
// come from the app itself and that one host only. Without a key the bot
// check is off and nothing is added.
const captchaHost = 'https://challenges.cloudflare.com';
function captchaPolicy(): Plugin {
  const siteKey = (process.env.VITE_CBN_TURNSTILE_SITE_KEY ?? '').trim();
  return {
    name: 'cbn-captcha-policy',
    apply: 'build',
    transformIndexHtml: (html) =>
      siteKey === ''
        ? html
        : html.replace(
            '<meta charset="UTF-8" />',
            `<meta charset="UTF-8" />\n    <meta http-equiv="Content-Security-Policy" content="script-src 'self' 'wasm-unsafe-eval' ${captchaHost}; frame-src ${captchaHost}" />`,
          ),
  };
}

/** Writes sw.js (and the worker toolkit's runtime beside it) once the bundle is on disk. */
function serviceWorker(): Plugin {
  let config: ResolvedConfig;
  return {
    name: 'cbn-service-worker',
    apply: 'build',
    configResolved(resolved) {
      config = resolved;
    },
    async closeBundle() {
      if (config.build.ssr || config.build.watch) return;
      const outDir = resolve(config.root, config.build.outDir);
      // Loaded here, not at the top: dev server and unit tests never need it.
      const { generateSW } = await import('workbox-build');
      const { warnings } = await generateSW({
        mode: 'production',
        sourcemap: false,
        swDest: join(outDir, 'sw.js'),
        globDirectory: outDir,
        globPatterns: [
          'index.html',
          'manifest.webmanifest',
          'early-theme.js',
          'assets/**/*.{js,css}',
          'apple-touch-icon.png',
          'icon-512.svg',
        ],
        globIgnores: [
          `assets/${LAZY_ONLY_CHUNKS.noteEditor}-*`,
          // The notes panel's own editor code, loaded with the libraries above.
          'assets/NoteEditor-*',
          `assets/${LAZY_ONLY_CHUNKS.pdfRenderer}-*`,
          'assets/pdf.worker*',
        ],
        // Asset names carry content hashes already.
        dontCacheBustURLsMatching: /^assets\//,
        maximumFileSizeToCacheInBytes: 8 * 1024 * 1024,
        inlineWorkboxRuntime: false,
        skipWaiting: true,
        clientsClaim: true,
        cleanupOutdatedCaches: true,
        directoryIndex: 'index.html',
        navigateFallback: null,
        runtimeCaching: [
          {
            urlPattern: ({ request }) => request.destination === 'image',
            handler: 'CacheFirst',
            options: {
              cacheName: 'cbn-images',
              expiration: { maxEntries: 30, maxAgeSeconds: 2_592_000 },
            },
          },
          {
            urlPattern: /^https?:\/\/.*\/api\/.*$/,
            method: 'GET',
            handler: 'NetworkOnly',
          },
          {
            urlPattern: ({ request }) => request.mode === 'navigate',
            handler: 'NetworkFirst',
            // A page the app reached by its own routing was never fetched,
            // so the cache has no copy: the precached host page starts the
            // app offline instead, and it opens what its offline cache holds.
            options: { cacheName: 'cbn-navigations', precacheFallback: { fallbackURL: 'index.html' } },
          },
        ],
      });
      for (const warning of warnings) config.logger.warn(`service worker: ${warning}`);
    },
  };
}

export default defineConfig({
  plugins: [react(), hostPageSettings(), captchaPolicy(), serviceWorker()],
  define: {
    __CBN_DEFAULT_API_ORIGIN__: JSON.stringify(defaultApiOrigin),
    __CBN_APP_VERSION__: JSON.stringify(appVersion),
    // Where the help tab's e-mail button writes to; set per deployment.
    __CBN_SUPPORT_EMAIL__: JSON.stringify(process.env.CBN_SUPPORT_EMAIL ?? 'support@cobaltnest.example'),
  },
  build: {
    outDir: 'dist',
    sourcemap: false,
    // The key-derivation worker's WebAssembly modules (a few kilobytes) travel
    // inside it: a worker on the desktop's own scheme cannot fetch them.
    assetsInlineLimit: (file) => (file.endsWith('.wasm') ? true : undefined),
    chunkSizeWarningLimit: 2048,
    rolldownOptions: {
      output: {
        codeSplitting: {
          groups: [
            { name: LAZY_ONLY_CHUNKS.pdfRenderer, test: /[\\/]node_modules[\\/]pdfjs-dist[\\/]/ },
            {
              name: LAZY_ONLY_CHUNKS.noteEditor,
              test: /[\\/]node_modules[\\/](@codemirror|codemirror|@lezer|@marijn|crelt|style-mod|w3c-keyname)[\\/]/,
            },
          ],
        },
      },
    },
  },
  worker: { format: 'es' },
  test: {
    environment: 'jsdom',
    setupFiles: ['src/test/setup.ts'],
    env: { TZ: 'UTC' },
    pool: 'threads',
    // Tests wait for the event they need; these bounds only end a test that
    // would otherwise hang, so they hold on a busy two-core machine (real
    // Argon2id at account strength runs in several tests).
    testTimeout: 120_000,
    hookTimeout: 120_000,
    expect: { poll: { timeout: 60_000 } },
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          include: ['src/**/*.test.{ts,tsx}'],
          exclude: [...configDefaults.exclude, WEST_OF_UTC_TESTS],
        },
      },
      // Texts of dates as a reader west of UTC sees them: a process of its own,
      // since a worker thread cannot change its time zone.
      {
        extends: true,
        test: {
          name: 'west-of-utc',
          include: [WEST_OF_UTC_TESTS],
          pool: 'forks',
          env: { TZ: 'America/Los_Angeles' },
        },
      },
    ],
  },
});
