// A conversation's key: 32 random bytes, sealed for the user and for the
// support team with the hybrid envelope; the subject and every body are
// sealed under it. The service only ever holds the sealed forms.
import type { ThreadEnvelope } from '../../api';
import {
  base64ToBytes,
  bytesToBase64,
  bytesToText,
  DEK_BYTES,
  importAesKey,
  openSealed,
  randomBytes,
  sealBytes,
  textToBytes,
  unwrapDek,
  wrapDek,
  type DekEnvelope,
  type SessionKeys,
} from '../../crypto';

export interface PublicKeyPair {
  classical: Uint8Array;
  pq: Uint8Array;
}

export interface NewThreadKey {
  key: Uint8Array;
  userEnvelope: ThreadEnvelope;
  adminEnvelope: ThreadEnvelope;
}

function toThreadEnvelope(e: DekEnvelope): ThreadEnvelope {
  return {
    wrapped_dek: bytesToBase64(e.wrappedDek),
    eph_classical: bytesToBase64(e.ephClassicalPublic),
    eph_pq: bytesToBase64(e.ephPqCiphertext),
  };
}

/** A fresh thread key sealed for both parties at once. */
export async function createThreadKey(user: PublicKeyPair, support: PublicKeyPair): Promise<NewThreadKey> {
  const key = randomBytes(DEK_BYTES);
  const [forUser, forSupport] = await Promise.all([
    wrapDek(key, user.classical, user.pq),
    wrapDek(key, support.classical, support.pq),
  ]);
  return { key, userEnvelope: toThreadEnvelope(forUser), adminEnvelope: toThreadEnvelope(forSupport) };
}

/** The thread key of one party's envelope, given that party's private keys. */
export function openThreadKeyWith(
  classicalPrivate: Uint8Array,
  pqPrivate: Uint8Array,
  envelope: ThreadEnvelope,
): Promise<Uint8Array> {
  return unwrapDek(
    classicalPrivate,
    pqPrivate,
    base64ToBytes(envelope.eph_classical),
    base64ToBytes(envelope.eph_pq),
    base64ToBytes(envelope.wrapped_dek),
  );
}

export function openThreadKey(keys: SessionKeys, envelope: ThreadEnvelope): Promise<Uint8Array> {
  return openThreadKeyWith(keys.classicalPrivKey, keys.pqPrivKey, envelope);
}

/** Base64 of the sealed envelope of the text's UTF-8 bytes. */
export async function sealMessageText(key: Uint8Array, text: string): Promise<string> {
  const aes = await importAesKey(key);
  return bytesToBase64(await sealBytes(aes, textToBytes(text)));
}

/** The text of a sealed message; empty stays empty, a failure gives the fallback. */
export async function openMessageText(
  key: Uint8Array,
  sealed: string | null | undefined,
  fallback: string,
): Promise<string> {
  if (!sealed) return '';
  try {
    const aes = await importAesKey(key);
    return bytesToText(await openSealed(aes, base64ToBytes(sealed)));
  } catch {
    return fallback;
  }
}
