import { describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToBase64, importAesKey, sealBytes } from '../../crypto';
import { ATTACHMENT_TEXTS } from './messages';
import { decryptAttachment, encryptAttachment, sha256Hex } from './attachmentCrypto';

const master = new Uint8Array(32).map((_, i) => i + 1);
const other = new Uint8Array(32).fill(9);

describe('attachment encryption', () => {
  it('seals under a fresh file key: plain + 28 bytes, checksum of the ciphertext, key wrapped by HKDF', async () => {
    const plain = new TextEncoder().encode('hello report');
    const a = await encryptAttachment(plain, master);
    const b = await encryptAttachment(plain, master);
    expect(a.ciphertext.length).toBe(plain.length + 28);
    expect(a.checksumSha256).toBe(await sha256Hex(a.ciphertext));
    expect(a.encryptionMeta).toEqual({
      format: 'duskfold-attachment-v1',
      algorithm: 'aes-256-gcm',
      wrapped_key_b64: expect.stringMatching(/^[A-Za-z0-9+/]{80}$/),
      key_wrap: 'hkdf-attachment-v1',
    });
    expect(base64ToBytes(a.encryptionMeta.wrapped_key_b64).length).toBe(60);
    expect(a.encryptionMeta.wrapped_key_b64).not.toBe(b.encryptionMeta.wrapped_key_b64);
    expect(Array.from(await decryptAttachment(a.ciphertext, a.encryptionMeta, master))).toEqual(Array.from(plain));
  });

  it('opens the older form whose file key is sealed under the master key itself', async () => {
    const fileKey = new Uint8Array(32).fill(7);
    const ciphertext = await sealBytes(await importAesKey(fileKey), new Uint8Array([1, 2, 3]));
    const wrapped = await sealBytes(await importAesKey(master), fileKey);
    for (const meta of [
      { wrapped_key_b64: bytesToBase64(wrapped) },
      { wrapped_key_b64: bytesToBase64(wrapped), key_wrap: 'other' },
    ]) {
      expect(Array.from(await decryptAttachment(ciphertext, meta, master))).toEqual([1, 2, 3]);
    }
  });

  it.each([
    ['no metadata', null],
    ['metadata without the wrapped key', { format: 'duskfold-attachment-v1', key_wrap: 'hkdf-attachment-v1' }],
    ['an empty wrapped key', { wrapped_key_b64: '' }],
  ])('refuses %s with the owner-side text', async (_name, meta) => {
    await expect(decryptAttachment(new Uint8Array(40), meta, master)).rejects.toThrow(
      ATTACHMENT_TEXTS.missingOwnerMeta,
    );
  });

  it('fails to open with another master key or an altered byte', async () => {
    const a = await encryptAttachment(new Uint8Array([5, 5, 5]), master);
    await expect(decryptAttachment(a.ciphertext, a.encryptionMeta, other)).rejects.toThrow();
    const altered = a.ciphertext.slice();
    altered[14] = (altered[14] as number) ^ 1;
    await expect(decryptAttachment(altered, a.encryptionMeta, master)).rejects.toThrow();
  });

  it('hashes as lower-case hex SHA-256', async () => {
    expect(await sha256Hex(new TextEncoder().encode('abc'))).toBe(
      'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad',
    );
  });
});
