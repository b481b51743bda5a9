// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { bytesToHex, textToBytes } from './encoding';
import { hkdfSha256 } from './hkdf';
import { KDF_LABELS } from './kdfLabels';
import { randomBytes } from './randomBytes';
import { openSealed, sealBytes } from './sealedEnvelope';
import { deriveAttachmentWrapKey, deriveAuthToken, deriveLobbyMetaKey, deriveTitleKey } from './subKeys';
import { fromHex, nodeHkdf, nodeOpen, nodeSeal } from './testing/nodeReference';

describe('HKDF-SHA256', () => {
  it('matches RFC 5869 test case 3 (no salt, no info)', async () => {
    const okm = await hkdfSha256(new Uint8Array(22).fill(0x0b), '', 42);
    expect(bytesToHex(okm)).toBe(
      '8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8',
    );
  });

  it('agrees with Node for each stored label, with an empty salt standing for 32 zero bytes', async () => {
    const ikm = randomBytes(32);
    for (const label of Object.values(KDF_LABELS)) {
      const ours = await hkdfSha256(ikm, label);
      expect(ours).toEqual(nodeHkdf(ikm, label));
      // RFC 5869: a missing salt is HashLen zero bytes; same output either way.
      const zeroSalt = await globalThis.crypto.subtle.deriveBits(
        { name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(32), info: textToBytes(label) },
        await globalThis.crypto.subtle.importKey('raw', ikm, 'HKDF', false, ['deriveBits']),
        256,
      );
      expect(ours).toEqual(new Uint8Array(zeroSalt));
    }
  });
});

describe('sub-keys of the master key', () => {
  const masterKey = fromHex('000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f');

  it('gives the auth token as 64 lower-case hex characters of the auth label output', async () => {
    const token = await deriveAuthToken(masterKey);
    expect(token).toMatch(/^[0-9a-f]{64}$/);
    expect(token).toBe(bytesToHex(nodeHkdf(masterKey, 'dusk-fold-auth-v1')));
    expect(await deriveAuthToken(masterKey)).toBe(token);
  });

  it.each([
    ['title', deriveTitleKey, 'dusk-fold-title-v1'],
    ['attachment wrap', deriveAttachmentWrapKey, 'dusk-fold-attachment-wrap-v1'],
    ['lobby meta', deriveLobbyMetaKey, 'dusk-fold-lobby-meta-v1'],
  ] as const)('derives the %s key from its own label', async (_name, derive, label) => {
    const key = await derive(masterKey);
    const expectedRaw = nodeHkdf(masterKey, label);
    const plaintext = textToBytes('x');
    expect(nodeOpen(expectedRaw, await sealBytes(key, plaintext))).toEqual(plaintext);
    // A key from any other label must not open what this one sealed.
    for (const other of Object.values(KDF_LABELS).filter((l) => l !== label)) {
      const foreign = nodeSeal(nodeHkdf(masterKey, other), randomBytes(12), plaintext);
      await expect(openSealed(key, foreign)).rejects.toThrow();
    }
    expect(key.extractable).toBe(false);
  });

  it('gives unrelated outputs for different labels and different master keys', async () => {
    const outputs = new Set(Object.values(KDF_LABELS).map((l) => bytesToHex(nodeHkdf(masterKey, l))));
    expect(outputs.size).toBe(Object.keys(KDF_LABELS).length);
    expect(await deriveAuthToken(randomBytes(32))).not.toBe(await deriveAuthToken(masterKey));
  });

  it('refuses a master key that is not 32 bytes', async () => {
    await expect(deriveAuthToken(new Uint8Array(31))).rejects.toThrow('Invalid cryptographic input');
    await expect(deriveTitleKey(new Uint8Array(0))).rejects.toThrow('Invalid cryptographic input');
  });
});
