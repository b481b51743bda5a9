import { CryptoError, orFail } from './cryptoError';
import { asArrayBufferView, textToBytes } from './encoding';

export const HKDF_OUTPUT_BYTES = 32;

/**
 * HKDF-SHA256 (RFC 5869) with no salt, which the RFC defines as HashLen
 * zero bytes; Web Crypto applies that rule for an empty salt.
 */
export async function hkdfSha256(
  ikm: Uint8Array,
  info: string | Uint8Array,
  length = HKDF_OUTPUT_BYTES,
): Promise<Uint8Array<ArrayBuffer>> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) throw new CryptoError('no-web-crypto');
  if (!(ikm instanceof Uint8Array) || !Number.isInteger(length) || length < 1 || length > 255 * 32) {
    throw new CryptoError('invalid-input');
  }
  const infoBytes = typeof info === 'string' ? textToBytes(info) : asArrayBufferView(info);
  return orFail('invalid-input', async () => {
    const base = await subtle.importKey('raw', asArrayBufferView(ikm), 'HKDF', false, ['deriveBits']);
    const bits = await subtle.deriveBits(
      { name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: infoBytes },
      base,
      length * 8,
    );
    return new Uint8Array(bits);
  });
}
