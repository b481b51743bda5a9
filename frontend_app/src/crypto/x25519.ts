import { x25519 } from '@noble/curves/ed25519.js';
import { CryptoError, orFailSync } from './cryptoError';
import { randomBytes } from './randomBytes';

export const X25519_KEY_BYTES = 32;

function isAllZero(bytes: Uint8Array): boolean {
  let acc = 0;
  for (const b of bytes) acc |= b;
  return acc === 0;
}

/** A fresh private key: 32 random bytes, clamped by the function when used. */
export function x25519PrivateKey(): Uint8Array {
  return randomBytes(X25519_KEY_BYTES);
}

/** X25519(private key, base point 9). */
export function x25519PublicKey(privateKey: Uint8Array): Uint8Array {
  if (!(privateKey instanceof Uint8Array) || privateKey.length !== X25519_KEY_BYTES) {
    throw new CryptoError('invalid-private-key');
  }
  return orFailSync('invalid-private-key', () => x25519.getPublicKey(privateKey));
}

/**
 * X25519(private key, peer public key). An all-zero result (a peer key of
 * small order) fails: such a secret would make the envelope key guessable.
 */
export function x25519SharedSecret(privateKey: Uint8Array, publicKey: Uint8Array): Uint8Array {
  if (!(privateKey instanceof Uint8Array) || privateKey.length !== X25519_KEY_BYTES) {
    throw new CryptoError('invalid-private-key');
  }
  if (!(publicKey instanceof Uint8Array) || publicKey.length !== X25519_KEY_BYTES) {
    throw new CryptoError('invalid-public-key');
  }
  const shared = orFailSync('key-agreement-failed', () => x25519.getSharedSecret(privateKey, publicKey));
  if (isAllZero(shared)) throw new CryptoError('key-agreement-failed');
  return shared;
}
