import {
  base64ToBytes,
  bytesToBase64,
  bytesToHex,
  deriveAttachmentWrapKey,
  importAesKey,
  openSealed,
  randomBytes,
  sealBytes,
  AES_KEY_BYTES,
} from '../../crypto';
import { ATTACHMENT_TEXTS } from './messages';

export const ATTACHMENT_FORMAT = 'duskfold-attachment-v1';
export const ATTACHMENT_ALGORITHM = 'aes-256-gcm';
export const ATTACHMENT_KEY_WRAP = 'hkdf-attachment-v1';

export type AttachmentRole = 'primary' | 'preview' | 'vault_preview' | 'board_image' | 'board_pdf';

/** What the service keeps beside a file's ciphertext; only the owner can open `wrapped_key_b64`. */
export interface AttachmentEncryptionMeta {
  format: string;
  algorithm: string;
  wrapped_key_b64: string;
  key_wrap?: string;
  duskfold_role?: AttachmentRole;
  preview_of_attachment_id?: string;
  preview_kind?: 'image' | 'card';
  [key: string]: unknown;
}

export interface EncryptedAttachment {
  ciphertext: Uint8Array;
  checksumSha256: string;
  encryptionMeta: AttachmentEncryptionMeta;
}

function subtle(): SubtleCrypto {
  return globalThis.crypto.subtle;
}

/** Lower-case hex SHA-256. */
export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const copy = new Uint8Array(bytes.length);
  copy.set(bytes);
  return bytesToHex(new Uint8Array(await subtle().digest('SHA-256', copy)));
}

/** Seals a file under a key of its own; the key is sealed under the attachment wrap key. */
export async function encryptAttachment(plain: Uint8Array, masterKey: Uint8Array): Promise<EncryptedAttachment> {
  const fileKey = randomBytes(AES_KEY_BYTES);
  try {
    const ciphertext = await sealBytes(await importAesKey(fileKey), plain);
    const wrapped = await sealBytes(await deriveAttachmentWrapKey(masterKey), fileKey);
    return {
      ciphertext,
      checksumSha256: await sha256Hex(ciphertext),
      encryptionMeta: {
        format: ATTACHMENT_FORMAT,
        algorithm: ATTACHMENT_ALGORITHM,
        wrapped_key_b64: bytesToBase64(wrapped),
        key_wrap: ATTACHMENT_KEY_WRAP,
      },
    };
  } finally {
    fileKey.fill(0);
  }
}

/**
 * Opens a file with the owner's master key. Older files have their key
 * sealed under the master key itself (no or another `key_wrap`).
 */
export async function decryptAttachment(
  ciphertext: Uint8Array,
  meta: Record<string, unknown> | null | undefined,
  masterKey: Uint8Array,
): Promise<Uint8Array> {
  const wrappedB64 = meta?.wrapped_key_b64;
  if (typeof wrappedB64 !== 'string' || wrappedB64 === '') throw new Error(ATTACHMENT_TEXTS.missingOwnerMeta);
  const wrapKey =
    meta?.key_wrap === ATTACHMENT_KEY_WRAP ? await deriveAttachmentWrapKey(masterKey) : await importAesKey(masterKey);
  const fileKey = await openSealed(wrapKey, base64ToBytes(wrappedB64));
  try {
    return await openSealed(await importAesKey(fileKey), ciphertext);
  } finally {
    fileKey.fill(0);
  }
}
