import { describe, expect, it } from 'vitest';
import type { MapDocument } from '../../map';
import {
  createShareExport,
  decryptShareAttachment,
  encryptShareAttachment,
  openShareExport,
  type ShareEncryptionMeta,
} from './shareCodec';

const tree = { version: 'tree', root: { id: 'root', text: 'Plans', children: [] } } as unknown as MapDocument;
const payload = {
  title: 'Plans',
  tree,
  exported_at: '2026-01-01T00:00:00.000Z',
  source_vault_id: 'v1',
  include_attachments: true,
};
// Light settings keep the test quick; the shape is the real one.
const fast = { memory_kib: 64, iterations: 1, parallelism: 1 };

describe('share package', () => {
  it('round-trips the payload and files, with the passphrase exactly as typed', async () => {
    const made = await createShareExport(payload, '  twelve chars  ');
    expect(Object.keys(made.encryptionMeta)).toEqual([
      'format',
      'algorithm',
      'kdf',
      'salt_b64',
      'memory_kib',
      'iterations',
      'parallelism',
    ]);
    expect(made.encryptionMeta).toMatchObject({
      format: 'duskfold-share-v1',
      memory_kib: 65536,
      iterations: 3,
      parallelism: 1,
    });
    const opened = await openShareExport(made.ciphertext, '  twelve chars  ', made.encryptionMeta);
    expect(opened.payload).toEqual(payload);
    await expect(openShareExport(made.ciphertext, 'twelve chars', made.encryptionMeta)).rejects.toThrow();
    const file = await encryptShareAttachment(new Uint8Array([1, 2, 3]), opened.shareKey);
    expect(Array.from(await decryptShareAttachment(file.ciphertext, made.shareKey))).toEqual([1, 2, 3]);
    expect(file.checksumSha256).toMatch(/^[0-9a-f]{64}$/);
  }, 60_000);

  const meta = (patch: Partial<ShareEncryptionMeta>): Partial<ShareEncryptionMeta> => ({
    format: 'duskfold-share-v1',
    algorithm: 'aes-256-gcm',
    kdf: 'argon2id',
    salt_b64: 'AAAAAAAAAAAAAAAAAAAAAA==',
    ...fast,
    ...patch,
  });

  it.each([
    ['no salt', meta({ salt_b64: '' }), 'Share metadata is missing the passphrase salt'],
    ['another format', meta({ format: 'other-v9' }), 'format this app does not understand'],
    ['another cipher', meta({ algorithm: 'aes-128-cbc' }), 'format this app does not understand'],
    ['another KDF', meta({ kdf: 'pbkdf2' }), 'format this app does not understand'],
    ['1 GiB of memory', meta({ memory_kib: 1048576 }), 'outside the safe limits'],
    ['11 passes', meta({ iterations: 11 }), 'outside the safe limits'],
    ['8 lanes', meta({ parallelism: 8 }), 'outside the safe limits'],
    ['0 passes', meta({ iterations: 0 }), 'outside the safe limits'],
    ['a fractional value', meta({ memory_kib: 100.5 }), 'outside the safe limits'],
  ])('refuses %s before deriving', async (_what, m, message) => {
    await expect(openShareExport(new Uint8Array(40), 'passphrase-123', m)).rejects.toThrow(message);
  });

  it('accepts the caps themselves', async () => {
    // Fails only in the envelope, after deriving: the parameters were accepted.
    await expect(
      openShareExport(new Uint8Array(40), 'passphrase-123', meta({ memory_kib: 64, iterations: 10, parallelism: 4 })),
    ).rejects.not.toThrow(/safe limits|understand/);
  }, 60_000);
});
