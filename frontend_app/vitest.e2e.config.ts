import { availableParallelism, totalmem } from 'node:os';
import { defineConfig } from 'vitest/config';
import { appVersion } from './appVersion';

// A file holds a Chromium and a service or dev server: about a core and at
// most 1.5 GiB at a time. availableParallelism counts only the cores this
// process may run on (taskset), so a pinned run does not oversubscribe them.
const GIB = 1024 ** 3;
const workers = Math.max(1, Math.min(availableParallelism(), Math.floor(totalmem() / (1.5 * GIB))));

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
    globalSetup: ['e2e/harness/globalSetup.ts'],
    // Bounds for a hung test only: every wait inside is for an event, and a
    // busy two-core machine can be several times slower than a quiet one.
    testTimeout: 480_000,
    hookTimeout: 480_000,
    expect: { poll: { timeout: 240_000 } },
    fileParallelism: true,
    maxWorkers: workers,
    env: { TZ: 'UTC' },
  },
});
