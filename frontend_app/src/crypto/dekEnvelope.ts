import { CryptoError } from './cryptoError';
import { concatBytes } from './encoding';
import { hkdfSha256 } from './hkdf';
import { KDF_LABELS } from './kdfLabels';
import { mlKemDecapsulate, mlKemEncapsulate } from './mlKem768';
import { randomBytes } from './randomBytes';
import { AES_KEY_BYTES, importAesKey, openSealed, sealBytes } from './sealedEnvelope';
import { x25519PrivateKey, x25519PublicKey, x25519SharedSecret } from './x25519';

export const DEK_BYTES = 32;

/** One document key sealed for one recipient. */
export interface DekEnvelope {
  ephClassicalPublic: Uint8Array;
  ephPqCiphertext: Uint8Array;
  wrappedDek: Uint8Array;
}

/** Envelope key material: HKDF over the classical secret followed by the post-quantum one. */
export async function combineSharedSecrets(classicalShared: Uint8Array, pqShared: Uint8Array): Promise<Uint8Array> {
  const ikm = concatBytes(classicalShared, pqShared);
  try {
    return await hkdfSha256(ikm, KDF_LABELS.dek);
  } finally {
    ikm.fill(0);
  }
}

async function envelopeKey(classicalShared: Uint8Array, pqShared: Uint8Array): Promise<CryptoKey> {
  const raw = await combineSharedSecrets(classicalShared, pqShared);
  try {
    return await importAesKey(raw);
  } finally {
    raw.fill(0);
    classicalShared.fill(0);
    pqShared.fill(0);
  }
}

/** Seals a given document key for one recipient (used where one key must reach two). */
export async function wrapDek(
  dek: Uint8Array,
  recipientClassicalPublic: Uint8Array,
  recipientPqPublic: Uint8Array,
): Promise<DekEnvelope> {
  if (!(dek instanceof Uint8Array) || dek.length !== DEK_BYTES) throw new CryptoError('invalid-input');
  const ephPrivate = x25519PrivateKey();
  try {
    const ephClassicalPublic = x25519PublicKey(ephPrivate);
    const classicalShared = x25519SharedSecret(ephPrivate, recipientClassicalPublic);
    const { cipherText, sharedSecret } = mlKemEncapsulate(recipientPqPublic);
    const key = await envelopeKey(classicalShared, sharedSecret);
    const wrappedDek = await sealBytes(key, dek);
    return { ephClassicalPublic, ephPqCiphertext: cipherText, wrappedDek };
  } finally {
    ephPrivate.fill(0);
  }
}

/** A fresh 32-byte document key and its envelope for one recipient. */
export async function wrapNewDek(
  recipientClassicalPublic: Uint8Array,
  recipientPqPublic: Uint8Array,
): Promise<DekEnvelope & { dek: Uint8Array }> {
  const dek = randomBytes(DEK_BYTES);
  const envelope = await wrapDek(dek, recipientClassicalPublic, recipientPqPublic);
  return { ...envelope, dek };
}

/** The 32-byte document key of an envelope, or a failure. */
export async function unwrapDek(
  classicalPrivate: Uint8Array,
  pqSecret: Uint8Array,
  ephClassicalPublic: Uint8Array,
  ephPqCiphertext: Uint8Array,
  wrappedDek: Uint8Array,
): Promise<Uint8Array> {
  const classicalShared = x25519SharedSecret(classicalPrivate, ephClassicalPublic);
  const pqShared = mlKemDecapsulate(ephPqCiphertext, pqSecret);
  const key = await envelopeKey(classicalShared, pqShared);
  const dek = await openSealed(key, wrappedDek);
  if (dek.length !== AES_KEY_BYTES) {
    dek.fill(0);
    throw new CryptoError('open-failed');
  }
  return dek;
}
