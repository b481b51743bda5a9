// The sealing of a preview picture, in the one layout every stored file of a
// vault uses: the bytes under a key of their own, that key wrapped under the
// attachment wrap key of the account.
import type { EncryptionMeta } from '../../api';
import {
  base64ToBytes,
  bytesToBase64,
  bytesToHex,
  deriveAttachmentWrapKey,
  importAesKey,
  openSealed,
  randomBytes,
  sealBytes,
} from '../../crypto';

export const ATTACHMENT_FORMAT = 'duskfold-attachment-v1';
export const ATTACHMENT_KEY_WRAP = 'hkdf-attachment-v1';
export const MISSING_OWNER_META = 'Attachment is missing owner-side encryption metadata';

export interface SealedFile {
  ciphertext: Uint8Array<ArrayBuffer>;
  checksumSha256: string;
  encryptionMeta: EncryptionMeta;
}

export async function sealFile(plain: Uint8Array, masterKey: Uint8Array): Promise<SealedFile> {
  const raw = randomBytes(32);
  try {
    const fileKey = await importAesKey(raw);
    const ciphertext = await sealBytes(fileKey, plain);
    const wrapped = await sealBytes(await deriveAttachmentWrapKey(masterKey), raw);
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', ciphertext));
    return {
      ciphertext,
      checksumSha256: bytesToHex(digest),
      encryptionMeta: {
        format: ATTACHMENT_FORMAT,
        algorithm: 'aes-256-gcm',
        wrapped_key_b64: bytesToBase64(wrapped),
        key_wrap: ATTACHMENT_KEY_WRAP,
      },
    };
  } finally {
    raw.fill(0);
  }
}

export async function openFile(
  ciphertext: Uint8Array,
  meta: EncryptionMeta | null | undefined,
  masterKey: Uint8Array,
): Promise<Uint8Array<ArrayBuffer>> {
  const wrapped = meta?.wrapped_key_b64;
  if (typeof wrapped !== 'string' || wrapped === '') throw new Error(MISSING_OWNER_META);
  // Older files wrapped their key under the master key itself.
  const wrapKey =
    meta?.key_wrap === ATTACHMENT_KEY_WRAP ? await deriveAttachmentWrapKey(masterKey) : await importAesKey(masterKey);
  const raw = await openSealed(wrapKey, base64ToBytes(wrapped));
  try {
    return await openSealed(await importAesKey(raw), ciphertext);
  } finally {
    raw.fill(0);
  }
}
