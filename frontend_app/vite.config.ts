import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The default service origin the built app talks to when it is not served
// by the service itself (inside the desktop host). Set at build time.
const defaultApiOrigin = process.env.CBN_DEFAULT_API_ORIGIN ?? 'http://127.0.0.1:8787';

export default defineConfig({
  plugins: [react()],
  define: {
    __CBN_DEFAULT_API_ORIGIN__: JSON.stringify(defaultApiOrigin),
  },
  build: {
    outDir: 'dist',
    sourcemap: false,
    chunkSizeWarningLimit: 2048,
  },
  worker: { format: 'es' },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    env: { TZ: 'UTC' },
    pool: 'threads',
  },
});
