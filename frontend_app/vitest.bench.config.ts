import { defineConfig } from 'vitest/config';
import { appVersion } from './appVersion';

// Benchmarks: files under bench/ run once each and print their figures beside
// their reference. They assert nothing about speed.
export default defineConfig({
  define: {
    __CBN_DEFAULT_API_ORIGIN__: JSON.stringify('http://127.0.0.1:8787'),
    __CBN_APP_VERSION__: JSON.stringify(appVersion),
  },
  test: {
    environment: 'node',
    include: ['bench/**/*.bench.ts'],
    testTimeout: 600_000,
    hookTimeout: 600_000,
    fileParallelism: false,
    env: { TZ: 'UTC' },
  },
});
