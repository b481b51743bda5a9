import { describe, expect, it } from 'vitest';
import type { SealedKeyPairs } from '../../api';
import { bytesToBase64, generateKeyPairs, importAesKey, randomBytes, sealBytes } from '../../crypto';
import { PeerCheckError } from './argon2Bounds';
import { publicKeysMatch } from './keyMatch';
import { PEER_CHECK_MESSAGES } from './messages';
import { openKeyBundle } from './openKeyBundle';

const own = generateKeyPairs();
const other = generateKeyPairs();

async function sealedBundle(masterKey: Uint8Array, pairs = own): Promise<SealedKeyPairs> {
  const key = await importAesKey(masterKey);
  return {
    classical_public_key: bytesToBase64(pairs.classical.publicKey),
    pq_public_key: bytesToBase64(pairs.pq.publicKey),
    classical_priv_encrypted: bytesToBase64(await sealBytes(key, pairs.classical.privateKey)),
    pq_priv_encrypted: bytesToBase64(await sealBytes(key, pairs.pq.secretKey)),
  };
}

const opened = {
  classicalPrivKey: own.classical.privateKey,
  classicalPubKey: own.classical.publicKey,
  pqPrivKey: own.pq.secretKey,
  pqPubKey: own.pq.publicKey,
};

describe('publicKeysMatch', () => {
  it.each([
    ['the pairs as generated', opened, true],
    ['another X25519 public key', { ...opened, classicalPubKey: other.classical.publicKey }, false],
    ['another ML-KEM encapsulation key', { ...opened, pqPubKey: other.pq.publicKey }, false],
    ['one flipped bit of the ML-KEM key', { ...opened, pqPubKey: flip(own.pq.publicKey, 1183) }, false],
    ['a truncated X25519 public key', { ...opened, classicalPubKey: own.classical.publicKey.slice(0, 31) }, false],
    ['a truncated decapsulation key', { ...opened, pqPrivKey: own.pq.secretKey.slice(0, 2399) }, false],
  ])('%s: %s', (_name, keys, expected) => {
    expect(publicKeysMatch(keys)).toBe(expected);
  });
});

function flip(bytes: Uint8Array, index: number): Uint8Array {
  const copy = new Uint8Array(bytes);
  copy[index]! ^= 1;
  return copy;
}

describe('openKeyBundle', () => {
  it('opens both private keys and answers the whole key set', async () => {
    const masterKey = randomBytes(32);
    const keys = await openKeyBundle(masterKey, await sealedBundle(masterKey));
    expect(keys).toEqual({ masterKey, ...opened });
  });

  it.each([
    ['classical_public_key', bytesToBase64(other.classical.publicKey)],
    ['pq_public_key', bytesToBase64(other.pq.publicKey)],
  ] as const)('refuses a bundle whose %s was swapped', async (field, swapped) => {
    const masterKey = randomBytes(32);
    const bundle = { ...(await sealedBundle(masterKey)), [field]: swapped };
    await expect(openKeyBundle(masterKey, bundle)).rejects.toThrow(new PeerCheckError(PEER_CHECK_MESSAGES.keyMismatch));
  });

  it('fails under another master key', async () => {
    const bundle = await sealedBundle(randomBytes(32));
    await expect(openKeyBundle(randomBytes(32), bundle)).rejects.toThrow();
  });
});
