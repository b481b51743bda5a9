// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { wrapNewDek } from './dekEnvelope';
import { bytesToBase64 } from './encoding';
import { generateKeyPairs } from './keyPairs';
import { randomBytes } from './randomBytes';
import { importAesKey, sealBytes } from './sealedEnvelope';
import { encryptTitle } from './titleCodec';

// Every one of these sizes is fixed by stored records and by the service's checks.
describe('sizes of stored values', () => {
  it('matches the stored byte and Base64 lengths', async () => {
    const keys = generateKeyPairs();
    const masterKey = randomBytes(32);
    const master = await importAesKey(masterKey);
    const env = await wrapNewDek(keys.classical.publicKey, keys.pq.publicKey);
    const sealedClassical = await sealBytes(master, keys.classical.privateKey);
    const sealedPq = await sealBytes(master, keys.pq.secretKey);
    const emptyTitle = await encryptTitle('', masterKey);

    const rows: [string, Uint8Array | string, number, number][] = [
      ['sealed 32-byte key (wrapped_dek)', env.wrappedDek, 60, 80],
      ['sealed X25519 private key', sealedClassical, 60, 80],
      ['ephemeral X25519 public key', env.ephClassicalPublic, 32, 44],
      ['X25519 public key', keys.classical.publicKey, 32, 44],
      ['ML-KEM-768 ciphertext', env.ephPqCiphertext, 1088, 1452],
      ['ML-KEM-768 encapsulation key', keys.pq.publicKey, 1184, 1580],
      ['sealed ML-KEM-768 decapsulation key', sealedPq, 2428, 3240],
      ['sealed empty title', emptyTitle, 28, 40],
      ['document key', env.dek, 32, 44],
    ];
    for (const [label, value, bytes, chars] of rows) {
      const b64 = typeof value === 'string' ? value : bytesToBase64(value);
      const len = typeof value === 'string' ? Buffer.from(value, 'base64').length : value.length;
      expect({ label, bytes: len, chars: b64.length }).toEqual({ label, bytes, chars });
    }
    expect(keys.classical.privateKey).toHaveLength(32);
    expect(keys.pq.secretKey).toHaveLength(2400);
  });
});
