import { ml_kem768 } from '@noble/post-quantum/ml-kem.js';
import { CryptoError, orFailSync } from './cryptoError';
import { randomBytes } from './randomBytes';

export const ML_KEM_768 = {
  publicKeyBytes: 1184,
  secretKeyBytes: 2400,
  ciphertextBytes: 1088,
  sharedSecretBytes: 32,
} as const;

const Q = 3329;
// k = 3 polynomials of 256 coefficients, 12 bits each.
const POLY_PART_BYTES = 3 * 384;

/**
 * The modulus check of FIPS 203 (7.2): every 12-bit coefficient of the
 * encapsulation key's polynomial part must be below q. Checked here rather
 * than trusted to the library, since a key that fails it must never be used.
 */
export function isValidEncapsulationKey(publicKey: Uint8Array): boolean {
  if (!(publicKey instanceof Uint8Array) || publicKey.length !== ML_KEM_768.publicKeyBytes) return false;
  for (let i = 0; i < POLY_PART_BYTES; i += 3) {
    const b0 = publicKey[i]!;
    const b1 = publicKey[i + 1]!;
    const b2 = publicKey[i + 2]!;
    const c0 = b0 | ((b1 & 0x0f) << 8);
    const c1 = (b1 >> 4) | (b2 << 4);
    if (c0 >= Q || c1 >= Q) return false;
  }
  return true;
}

export function mlKemKeygen(): { publicKey: Uint8Array; secretKey: Uint8Array } {
  const seed = randomBytes(64);
  try {
    return ml_kem768.keygen(seed);
  } finally {
    seed.fill(0);
  }
}

export function mlKemEncapsulate(publicKey: Uint8Array): { cipherText: Uint8Array; sharedSecret: Uint8Array } {
  if (!isValidEncapsulationKey(publicKey)) throw new CryptoError('invalid-public-key');
  const message = randomBytes(32);
  try {
    return orFailSync('encapsulation-failed', () => ml_kem768.encapsulate(publicKey, message));
  } finally {
    message.fill(0);
  }
}

/**
 * A wrong ciphertext does not fail here (implicit rejection answers an
 * unrelated secret); the failure shows when the sealed key will not open.
 */
export function mlKemDecapsulate(cipherText: Uint8Array, secretKey: Uint8Array): Uint8Array {
  if (!(cipherText instanceof Uint8Array) || cipherText.length !== ML_KEM_768.ciphertextBytes) {
    throw new CryptoError('decapsulation-failed');
  }
  if (!(secretKey instanceof Uint8Array) || secretKey.length !== ML_KEM_768.secretKeyBytes) {
    throw new CryptoError('invalid-private-key');
  }
  return orFailSync('decapsulation-failed', () => ml_kem768.decapsulate(cipherText, secretKey));
}
