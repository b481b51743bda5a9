// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { CryptoError } from './cryptoError';
import { textToBytes } from './encoding';
import { randomBytes } from './randomBytes';
import { importAesKey, openSealed, sealBytes } from './sealedEnvelope';
import { nodeOpen, nodeSeal } from './testing/nodeReference';

describe('sealed envelope', () => {
  it('interoperates with Node AES-256-GCM both ways, in the IV || ciphertext || tag layout', async () => {
    const raw = randomBytes(32);
    const key = await importAesKey(raw);
    for (const plaintext of [new Uint8Array(0), textToBytes('a vault title'), randomBytes(70_001)]) {
      const ours = await sealBytes(key, plaintext);
      expect(nodeOpen(raw, ours)).toEqual(plaintext);
      const theirs = nodeSeal(raw, randomBytes(12), plaintext);
      expect(await openSealed(key, theirs)).toEqual(plaintext);
    }
  });

  it('uses a fresh IV every time: the same plaintext seals twice to different envelopes that both open', async () => {
    const key = await importAesKey(randomBytes(32));
    const plaintext = textToBytes('same');
    const a = await sealBytes(key, plaintext);
    const b = await sealBytes(key, plaintext);
    expect(a.subarray(0, 12)).not.toEqual(b.subarray(0, 12));
    expect(a).not.toEqual(b);
    expect(await openSealed(key, a)).toEqual(plaintext);
    expect(await openSealed(key, b)).toEqual(plaintext);
  });

  it('opens an envelope held in a view into a larger buffer', async () => {
    const raw = randomBytes(32);
    const sealed = nodeSeal(raw, randomBytes(12), textToBytes('inside'));
    const framed = new Uint8Array(sealed.length + 10);
    framed.set(sealed, 5);
    expect(await openSealed(await importAesKey(raw), framed.subarray(5, 5 + sealed.length))).toEqual(
      textToBytes('inside'),
    );
  });

  it('imports keys that cannot be exported and may only encrypt and decrypt', async () => {
    const key = await importAesKey(randomBytes(32));
    expect(key.extractable).toBe(false);
    expect([...key.usages].sort()).toEqual(['decrypt', 'encrypt']);
    expect(key.algorithm).toMatchObject({ name: 'AES-GCM', length: 256 });
    await expect(globalThis.crypto.subtle.exportKey('raw', key)).rejects.toThrow();
  });

  it.each([0, 16, 31, 33, 64])('refuses a %i-byte raw key', async (n) => {
    await expect(importAesKey(randomBytes(n))).rejects.toBeInstanceOf(CryptoError);
  });
});
