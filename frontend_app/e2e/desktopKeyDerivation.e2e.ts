// The account key derived in the desktop window's web view: its lanes fill
// one shared memory there too, and the key is the native tool's.
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import argon2Vectors from '../src/crypto/fixtures/argon2idVectors.json';
import { desktopRunnable, runDesktop, scriptResult } from './harness/desktop';

let work: string;

beforeAll(() => {
  work = mkdtempSync(join(tmpdir(), 'cbn-desktop-derive-'));
  mkdirSync(join(work, 'home', 'run'), { recursive: true, mode: 0o700 });
});

afterAll(() => {
  if (work) rmSync(work, { recursive: true, force: true });
});

/** The built chunk the app loads for the lanes, as the window serves it. */
function lanesChunk(): string {
  const assets = resolve(__dirname, '../dist/assets');
  const name = readdirSync(assets).find((f) => f.startsWith('deriveInLanes-') && f.endsWith('.js'));
  if (!name) throw new Error('no lanes chunk in dist: build the web app first');
  return `/assets/${name}`;
}

describe.skipIf(!desktopRunnable)('key derivation in the desktop window', () => {
  it('fills the lanes over shared memory and gives the native tool’s key', async () => {
    const vector = argon2Vectors.vectors[0]!;
    const script = join(work, 'derive.js');
    writeFileSync(
      script,
      `const PageMemory = WebAssembly.Memory;
let shared = 0;
WebAssembly.Memory = class extends PageMemory {
  constructor(d) { super(d); if (d && d.shared) shared += 1; }
};
const { deriveInLanes } = await import(${JSON.stringify(lanesChunk())});
const salt = Uint8Array.from(atob(${JSON.stringify(vector.saltBase64)}), (c) => c.charCodeAt(0));
const password = new TextEncoder().encode(${JSON.stringify(vector.password)});
const key = await deriveInLanes({ password, salt, params: ${JSON.stringify(vector.params)} }, 32);
WebAssembly.Memory = PageMemory;
return {
  keyHex: key && Array.from(key, (b) => b.toString(16).padStart(2, '0')).join(''),
  shared,
  cores: navigator.hardwareConcurrency,
};`,
    );
    const run = await runDesktop(join(work, 'home'), { CBN_DESKTOP_TEST_SCRIPT: script });
    expect(run.code).toBe(0);
    const result = scriptResult(run) as { keyHex: string | null; shared: number; cores: number };
    expect(result.cores).toBeGreaterThan(1);
    expect(result.keyHex).toBe(vector.keyHex);
    expect(result.shared).toBe(1);
  });
});
