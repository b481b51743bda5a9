import type { AttachmentRecord } from '../../api';
import type { AttachmentClient } from './attachmentClient';
import { encryptAttachment, type AttachmentEncryptionMeta } from './attachmentCrypto';

export const OCTET_STREAM = 'application/octet-stream';

export interface UploadInput {
  vaultId: string;
  name: string;
  /** The plain file's type; kept on the record, never on the ciphertext upload. */
  contentType: string;
  bytes: Uint8Array;
  /** Left out for a file of the whole vault. */
  nodeId?: string | null;
  /** Role fields laid over the encryption metadata. */
  meta?: Partial<AttachmentEncryptionMeta>;
}

export interface UploadedAttachment {
  id: string;
  record: AttachmentRecord;
  encryptionMeta: AttachmentEncryptionMeta;
}

/** Raised when a step after init fails: the record exists on the service and never became available. */
export class UploadStepError extends Error {
  constructor(
    readonly attachmentId: string,
    override readonly cause: unknown,
  ) {
    super(cause instanceof Error ? cause.message : String(cause));
    this.name = 'UploadStepError';
  }
}

/**
 * The one road of every encrypted file: encrypt, init, upload, complete.
 * The ciphertext travels as octet-stream whatever the file is; no step is
 * retried.
 */
export async function uploadAttachment(
  client: Pick<AttachmentClient, 'initAttachment' | 'uploadPresigned' | 'completeAttachment'>,
  masterKey: Uint8Array,
  input: UploadInput,
): Promise<UploadedAttachment> {
  const sealed = await encryptAttachment(input.bytes, masterKey);
  const encryptionMeta: AttachmentEncryptionMeta = { ...sealed.encryptionMeta, ...input.meta };
  const slot = await client.initAttachment(input.vaultId, {
    name: input.name,
    content_type: input.contentType || OCTET_STREAM,
    size: sealed.ciphertext.length,
    ...(input.nodeId ? { node_id: input.nodeId } : {}),
    encrypted: true,
    encryption_meta: encryptionMeta,
  });
  try {
    const headers = { ...slot.upload_headers, 'Content-Type': OCTET_STREAM };
    const version = await client.uploadPresigned(slot.upload_url, sealed.ciphertext, headers);
    const record = await client.completeAttachment(input.vaultId, slot.attachment_id, {
      version_id: version ?? '',
      checksum_sha256: sealed.checksumSha256,
    });
    return { id: slot.attachment_id, record, encryptionMeta };
  } catch (cause) {
    throw new UploadStepError(slot.attachment_id, cause);
  }
}
