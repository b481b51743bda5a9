import { defineConfig } from 'vitest/config';
import { appVersion } from './appVersion';

// Browser tests: each file drives Debian's Chromium through playwright-core
// against a built app served on a free loopback port.
export default defineConfig({
  define: {
    __CBN_DEFAULT_API_ORIGIN__: JSON.stringify('http://127.0.0.1:8787'),
    __CBN_APP_VERSION__: JSON.stringify(appVersion),
  },
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    // Bounds for a hung test only: every wait inside is for an event, and a
    // busy two-core machine can be several times slower than a quiet one.
    testTimeout: 240_000,
    hookTimeout: 240_000,
    expect: { poll: { timeout: 120_000 } },
    fileParallelism: true,
    maxWorkers: 4,
    env: { TZ: 'UTC' },
  },
});
