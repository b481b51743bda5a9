// @vitest-environment node
import { MlKem768 } from 'mlkem';
import { describe, expect, it } from 'vitest';
import { combineSharedSecrets, unwrapDek, wrapDek, wrapNewDek } from './dekEnvelope';
import { concatBytes } from './encoding';
import { generateKeyPairs } from './keyPairs';
import { randomBytes } from './randomBytes';
import { importAesKey, sealBytes } from './sealedEnvelope';
import { nodeHkdf, nodeOpen, nodeX25519, nodeX25519Public } from './testing/nodeReference';

const open = (keys: ReturnType<typeof generateKeyPairs>, env: Awaited<ReturnType<typeof wrapDek>>) =>
  unwrapDek(keys.classical.privateKey, keys.pq.secretKey, env.ephClassicalPublic, env.ephPqCiphertext, env.wrappedDek);

describe('DEK envelope', () => {
  it('carries a fresh key to its recipient and to no one else; two envelopes never share a key', async () => {
    const alice = generateKeyPairs();
    const bob = generateKeyPairs();
    const first = await wrapNewDek(alice.classical.publicKey, alice.pq.publicKey);
    const second = await wrapNewDek(alice.classical.publicKey, alice.pq.publicKey);
    expect(first.dek).toHaveLength(32);
    expect(first.dek).not.toEqual(second.dek);
    expect(first.ephClassicalPublic).not.toEqual(second.ephClassicalPublic);
    expect(first.ephPqCiphertext).not.toEqual(second.ephPqCiphertext);
    expect(await open(alice, first)).toEqual(first.dek);
    expect(await open(alice, second)).toEqual(second.dek);
    await expect(open(bob, first)).rejects.toThrow('Decryption failed');
  });

  it('seals one given key for two recipients', async () => {
    const alice = generateKeyPairs();
    const bob = generateKeyPairs();
    const dek = randomBytes(32);
    const toAlice = await wrapDek(dek, alice.classical.publicKey, alice.pq.publicKey);
    const toBob = await wrapDek(dek, bob.classical.publicKey, bob.pq.publicKey);
    expect(await open(alice, toAlice)).toEqual(dek);
    expect(await open(bob, toBob)).toEqual(dek);
    await expect(wrapDek(randomBytes(31), alice.classical.publicKey, alice.pq.publicKey)).rejects.toThrow(
      'Invalid cryptographic input',
    );
  });

  it('can be opened by an independent implementation of every step', async () => {
    const kem = new MlKem768();
    const [pqPublic, pqSecret] = await kem.generateKeyPair();
    const classicalPrivate = randomBytes(32);
    const env = await wrapNewDek(nodeX25519Public(classicalPrivate), pqPublic);
    const classicalShared = nodeX25519(classicalPrivate, env.ephClassicalPublic);
    const pqShared = await kem.decap(env.ephPqCiphertext, pqSecret);
    const envelopeKey = nodeHkdf(concatBytes(classicalShared, pqShared), 'dusk-fold-dek-v1');
    expect(nodeOpen(envelopeKey, env.wrappedDek)).toEqual(env.dek);
  });

  it('opens an envelope made by an independent implementation of every step', async () => {
    const recipient = generateKeyPairs();
    const ephPrivate = randomBytes(32);
    const [ephPqCiphertext, pqShared] = await new MlKem768().encap(recipient.pq.publicKey);
    const classicalShared = nodeX25519(ephPrivate, recipient.classical.publicKey);
    const dek = randomBytes(32);
    const key = await importAesKey(nodeHkdf(concatBytes(classicalShared, pqShared), 'dusk-fold-dek-v1'));
    const env = {
      ephClassicalPublic: nodeX25519Public(ephPrivate),
      ephPqCiphertext,
      wrappedDek: await sealBytes(key, dek),
    };
    expect(await open(recipient, env)).toEqual(dek);
  });

  it('combines the classical secret first: the other order does not open the envelope', async () => {
    const classical = randomBytes(32);
    const pq = randomBytes(32);
    expect(await combineSharedSecrets(classical, pq)).toEqual(nodeHkdf(concatBytes(classical, pq), 'dusk-fold-dek-v1'));
    expect(await combineSharedSecrets(pq, classical)).not.toEqual(await combineSharedSecrets(classical, pq));

    // An envelope sealed under the swapped combination must be refused.
    const recipient = generateKeyPairs();
    const ephPrivate = randomBytes(32);
    const [ephPqCiphertext, pqShared] = await new MlKem768().encap(recipient.pq.publicKey);
    const classicalShared = nodeX25519(ephPrivate, recipient.classical.publicKey);
    const swapped = await importAesKey(await combineSharedSecrets(pqShared, classicalShared));
    const env = {
      ephClassicalPublic: nodeX25519Public(ephPrivate),
      ephPqCiphertext,
      wrappedDek: await sealBytes(swapped, randomBytes(32)),
    };
    await expect(open(recipient, env)).rejects.toThrow('Decryption failed');
  });

  it('refuses a sealed value that opens but is not a 32-byte key', async () => {
    const recipient = generateKeyPairs();
    const ephPrivate = randomBytes(32);
    const [ephPqCiphertext, pqShared] = await new MlKem768().encap(recipient.pq.publicKey);
    const key = await importAesKey(
      await combineSharedSecrets(nodeX25519(ephPrivate, recipient.classical.publicKey), pqShared),
    );
    const env = {
      ephClassicalPublic: nodeX25519Public(ephPrivate),
      ephPqCiphertext,
      wrappedDek: await sealBytes(key, randomBytes(16)),
    };
    await expect(open(recipient, env)).rejects.toThrow('Decryption failed');
  });

  it('refuses a recipient whose keys are malformed', async () => {
    const keys = generateKeyPairs();
    const badPq = new Uint8Array(keys.pq.publicKey).fill(0xff, 0, 3);
    await expect(wrapNewDek(keys.classical.publicKey, badPq)).rejects.toThrow('Invalid public key');
    await expect(wrapNewDek(new Uint8Array(32), keys.pq.publicKey)).rejects.toThrow('Key agreement failed');
  });
});
