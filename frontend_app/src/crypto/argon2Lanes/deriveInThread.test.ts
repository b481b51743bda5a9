// @vitest-environment node
import { readFileSync } from 'node:fs';
import { argon2id } from 'hash-wasm';
import { describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToHex, textToBytes } from '../encoding';
import vectors from '../fixtures/argon2idVectors.json';
import { deriveLanesInThread } from './deriveInThread';

const module = new WebAssembly.Module(readFileSync(new URL('./fill.wasm', import.meta.url)));

describe('lane-split Argon2id', () => {
  it.each(vectors.vectors)(
    'gives the native tool’s key for $command',
    async ({ password, saltBase64, params, keyHex }) => {
      const key = await deriveLanesInThread(module, textToBytes(password), base64ToBytes(saltBase64), params, 32);
      expect(bytesToHex(key)).toBe(keyHex);
    },
  );

  // Odd sizes reach the rounding of memory to whole segments, one block per
  // segment's edge, lanes that end mid address block, and long tags.
  it.each([
    { m_cost: 8, t_cost: 1, p_cost: 1, tag: 32 },
    { m_cost: 16, t_cost: 3, p_cost: 2, tag: 16 },
    { m_cost: 37, t_cost: 2, p_cost: 3, tag: 32 },
    { m_cost: 1000, t_cost: 1, p_cost: 4, tag: 64 },
    { m_cost: 1031, t_cost: 4, p_cost: 5, tag: 100 },
    { m_cost: 4096, t_cost: 2, p_cost: 8, tag: 32 },
  ])('matches the portable build for $m_cost KiB, $t_cost passes, $p_cost lanes, $tag bytes', async (p) => {
    const password = textToBytes(`pw-${p.m_cost}-${p.p_cost}`);
    const salt = textToBytes('somesalt-lanes');
    const key = await deriveLanesInThread(module, password, salt, p, p.tag);
    const expected = await argon2id({
      password,
      salt,
      iterations: p.t_cost,
      parallelism: p.p_cost,
      memorySize: p.m_cost,
      hashLength: p.tag,
      outputType: 'hex',
    });
    expect(bytesToHex(key)).toBe(expected);
  });
});
