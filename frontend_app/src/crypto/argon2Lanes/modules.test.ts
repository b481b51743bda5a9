// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';

const here = fileURLToPath(new URL('.', import.meta.url));
const out = mkdtempSync(join(tmpdir(), 'cbn-fill-'));
afterAll(() => rmSync(out, { recursive: true, force: true }));

describe('filling module', () => {
  it('in the tree is what build.sh makes from fill.c', () => {
    execFileSync('sh', [join(here, 'build.sh'), out]);
    expect(readFileSync(join(out, 'fill.wasm')).equals(readFileSync(join(here, 'fill.wasm')))).toBe(true);
  });

  it('imports its memory and exports only the filling', () => {
    const module = new WebAssembly.Module(readFileSync(join(here, 'fill.wasm')));
    expect(WebAssembly.Module.imports(module)).toEqual([{ module: 'env', name: 'memory', kind: 'memory' }]);
    expect(WebAssembly.Module.exports(module)).toEqual([{ name: 'fill_segment', kind: 'function' }]);
  });
});
