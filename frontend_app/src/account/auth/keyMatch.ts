import { x25519 } from '@noble/curves/ed25519.js';
import { PeerCheckError } from './argon2Bounds';
import { PEER_CHECK_MESSAGES } from './messages';

// An ML-KEM-768 decapsulation key holds its encapsulation key right after
// the 1152-byte secret polynomial part.
const ML_KEM_DK_BYTES = 2400;
const ML_KEM_EK_OFFSET = 1152;
const ML_KEM_EK_BYTES = 1184;
const X25519_BYTES = 32;

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i += 1) diff |= a[i]! ^ b[i]!;
  return diff === 0;
}

export interface OpenedKeys {
  classicalPrivKey: Uint8Array;
  classicalPubKey: Uint8Array;
  pqPrivKey: Uint8Array;
  pqPubKey: Uint8Array;
}

/**
 * True when both public keys belong to the private keys that the master key
 * opened. The public keys come from the service in plain, so a swapped one
 * would have the app seal document keys to a key the service chose.
 */
export function publicKeysMatch(keys: OpenedKeys): boolean {
  const { classicalPrivKey, classicalPubKey, pqPrivKey, pqPubKey } = keys;
  if (classicalPrivKey.length !== X25519_BYTES || classicalPubKey.length !== X25519_BYTES) return false;
  if (pqPrivKey.length !== ML_KEM_DK_BYTES || pqPubKey.length !== ML_KEM_EK_BYTES) return false;
  let derived: Uint8Array;
  try {
    derived = x25519.getPublicKey(classicalPrivKey);
  } catch {
    return false;
  }
  const embedded = pqPrivKey.subarray(ML_KEM_EK_OFFSET, ML_KEM_EK_OFFSET + ML_KEM_EK_BYTES);
  return sameBytes(derived, classicalPubKey) && sameBytes(embedded, pqPubKey);
}

export function assertPublicKeysMatch(keys: OpenedKeys): void {
  if (!publicKeysMatch(keys)) throw new PeerCheckError(PEER_CHECK_MESSAGES.keyMismatch);
}
