import type { AttachmentClient } from './attachmentClient';
import { decryptAttachment } from './attachmentCrypto';

export interface DownloadedAttachment {
  bytes: Uint8Array;
  /** As the service answers them; may be empty. */
  name: string;
  contentType: string;
}

/**
 * Ticket, bytes, decrypt. The owner's files are always sealed, so the
 * service's `encrypted` flag is not trusted: a file that does not open is an
 * error and is never handed on as plaintext.
 */
export async function downloadAttachment(
  client: AttachmentClient,
  masterKey: Uint8Array,
  vaultId: string,
  attachmentId: string,
): Promise<DownloadedAttachment> {
  const ticket = await client.getAttachmentDownload(vaultId, attachmentId);
  const sealed = await client.downloadUrl(ticket.download_url);
  const bytes = await decryptAttachment(sealed, ticket.encryption_meta, masterKey);
  return { bytes, name: ticket.name ?? '', contentType: ticket.content_type ?? '' };
}
