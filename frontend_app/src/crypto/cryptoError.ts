/**
 * The one error type of the crypto layer. Its texts are fixed: no key,
 * password, plaintext or library message ever reaches them, so an error can
 * be logged or shown without leaking anything. Callers show their own wording.
 */
export const CRYPTO_ERROR_TEXTS = {
  'invalid-base64': 'Invalid Base64 text',
  'invalid-input': 'Invalid cryptographic input',
  'open-failed': 'Decryption failed',
  'not-json': 'Decrypted content is not a JSON document',
  'empty-password': 'Password must not be empty',
  'short-salt': 'Salt must be at least 8 bytes',
  'invalid-argon2-params': 'Invalid Argon2 parameters',
  'derivation-failed': 'Key derivation failed',
  'invalid-public-key': 'Invalid public key',
  'invalid-private-key': 'Invalid private key',
  'key-agreement-failed': 'Key agreement failed',
  'encapsulation-failed': 'Key encapsulation failed',
  'decapsulation-failed': 'Key decapsulation failed',
  'no-web-crypto': 'Web Crypto is not available',
} as const;

export type CryptoErrorCode = keyof typeof CRYPTO_ERROR_TEXTS;

export class CryptoError extends Error {
  readonly code: CryptoErrorCode;

  constructor(code: CryptoErrorCode) {
    super(CRYPTO_ERROR_TEXTS[code]);
    this.name = 'CryptoError';
    this.code = code;
  }
}

/** Runs `work`, turning any failure into a fixed-text CryptoError (the cause is dropped on purpose). */
export async function orFail<T>(code: CryptoErrorCode, work: () => Promise<T> | T): Promise<T> {
  try {
    return await work();
  } catch (err) {
    if (err instanceof CryptoError) throw err;
    throw new CryptoError(code);
  }
}

export function orFailSync<T>(code: CryptoErrorCode, work: () => T): T {
  try {
    return work();
  } catch (err) {
    if (err instanceof CryptoError) throw err;
    throw new CryptoError(code);
  }
}
