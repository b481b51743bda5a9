// A board's picture or PDF in the local store. The store keeps bytes under
// an id; the file is sealed first, exactly as it would be for the service,
// and its sealed key travels in a small header in front of the ciphertext,
// so nothing readable lands on the disk.
import { decryptAttachment, encryptAttachment, type AttachmentEncryptionMeta } from '../../vault/attachments';

const FORMAT = 'cbn-board-file-v1';

interface Header {
  format: string;
  content_type: string;
  encryption_meta: AttachmentEncryptionMeta;
}

export async function sealLocalBoardFile(
  plain: Uint8Array,
  contentType: string,
  masterKey: Uint8Array,
): Promise<Uint8Array> {
  const sealed = await encryptAttachment(plain, masterKey);
  const header: Header = { format: FORMAT, content_type: contentType, encryption_meta: sealed.encryptionMeta };
  const head = new TextEncoder().encode(JSON.stringify(header));
  const out = new Uint8Array(4 + head.length + sealed.ciphertext.length);
  new DataView(out.buffer).setUint32(0, head.length);
  out.set(head, 4);
  out.set(sealed.ciphertext, 4 + head.length);
  return out;
}

export async function openLocalBoardFile(
  stored: Uint8Array,
  masterKey: Uint8Array,
): Promise<{ bytes: Uint8Array; contentType: string }> {
  if (stored.length < 4) throw new Error('The stored board file is damaged');
  const length = new DataView(stored.buffer, stored.byteOffset, stored.byteLength).getUint32(0);
  if (4 + length > stored.length) throw new Error('The stored board file is damaged');
  let header: Header;
  try {
    header = JSON.parse(new TextDecoder().decode(stored.subarray(4, 4 + length))) as Header;
  } catch {
    throw new Error('The stored board file is damaged');
  }
  if (header?.format !== FORMAT) throw new Error('The stored board file is damaged');
  const bytes = await decryptAttachment(stored.subarray(4 + length), header.encryption_meta, masterKey);
  return { bytes, contentType: typeof header.content_type === 'string' ? header.content_type : '' };
}
