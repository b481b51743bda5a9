import { CryptoError, orFail } from './cryptoError';
import { asArrayBufferView } from './encoding';
import { randomBytes } from './randomBytes';

/** IV bytes at the front of every sealed envelope. */
export const SEALED_IV_BYTES = 12;
/** GCM tag bytes at the end of every sealed envelope. */
export const SEALED_TAG_BYTES = 16;
/** What sealing adds to a plaintext: IV plus tag. */
export const SEALED_OVERHEAD_BYTES = SEALED_IV_BYTES + SEALED_TAG_BYTES;

export const AES_KEY_BYTES = 32;

function subtle(): SubtleCrypto {
  const s = globalThis.crypto?.subtle;
  if (!s) throw new CryptoError('no-web-crypto');
  return s;
}

/**
 * 32 raw bytes as a non-extractable AES-256-GCM key that may only encrypt
 * and decrypt (a DEK, a file key, a share key or the master key itself).
 */
export async function importAesKey(raw: Uint8Array): Promise<CryptoKey> {
  if (!(raw instanceof Uint8Array) || raw.length !== AES_KEY_BYTES) {
    throw new CryptoError('invalid-input');
  }
  return orFail('invalid-input', () =>
    subtle().importKey('raw', asArrayBufferView(raw), { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']),
  );
}

/** IV (12 fresh random bytes) || AES-256-GCM ciphertext || 16-byte tag; no associated data. */
export async function sealBytes(key: CryptoKey, plaintext: Uint8Array): Promise<Uint8Array<ArrayBuffer>> {
  const iv = randomBytes(SEALED_IV_BYTES);
  const body = await orFail('invalid-input', () =>
    subtle().encrypt({ name: 'AES-GCM', iv, tagLength: SEALED_TAG_BYTES * 8 }, key, asArrayBufferView(plaintext)),
  );
  const out = new Uint8Array(SEALED_IV_BYTES + body.byteLength);
  out.set(iv, 0);
  out.set(new Uint8Array(body), SEALED_IV_BYTES);
  return out;
}

/** Opens a sealed envelope; a wrong key, any altered byte or a short input fails as a whole. */
export async function openSealed(key: CryptoKey, sealed: Uint8Array): Promise<Uint8Array<ArrayBuffer>> {
  if (!(sealed instanceof Uint8Array) || sealed.length < SEALED_OVERHEAD_BYTES) {
    throw new CryptoError('open-failed');
  }
  const iv = sealed.subarray(0, SEALED_IV_BYTES);
  const body = sealed.subarray(SEALED_IV_BYTES);
  const plain = await orFail('open-failed', () =>
    subtle().decrypt(
      { name: 'AES-GCM', iv: asArrayBufferView(iv), tagLength: SEALED_TAG_BYTES * 8 },
      key,
      asArrayBufferView(body),
    ),
  );
  return new Uint8Array(plain);
}
