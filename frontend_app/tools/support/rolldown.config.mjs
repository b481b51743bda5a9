// Bundles the support tool with the web app's own crypto for Node. The web
// app imports its WebAssembly modules as asset addresses (`?url`), which only
// Vite knows; here they become data: addresses, as the web build inlines them.
import { readFileSync } from 'node:fs';
import { defineConfig } from 'rolldown';

const ASSET = '\0asset-url:';

export default defineConfig({
  input: 'tools/support/supportTool.ts',
  platform: 'node',
  logLevel: 'silent',
  output: { format: 'esm', file: process.env.CBN_SUPPORT_BUNDLE },
  plugins: [
    {
      name: 'asset-urls',
      async resolveId(source, importer) {
        if (!source.endsWith('?url')) return null;
        const file = await this.resolve(source.slice(0, -'?url'.length), importer, { skipSelf: true });
        if (!file) throw new Error(`cannot resolve ${source}`);
        return ASSET + file.id;
      },
      load(id) {
        if (!id.startsWith(ASSET)) return null;
        const bytes = readFileSync(id.slice(ASSET.length));
        return `export default ${JSON.stringify(`data:application/wasm;base64,${bytes.toString('base64')}`)};`;
      },
    },
  ],
});
