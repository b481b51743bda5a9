import { attachmentsApi, downloadUrl, publicationApi, uploadPresigned } from '../../api';
import { decryptAttachment, sha256Hex } from '../../vault/attachments';
import type { PublishDeps } from './publishMap';

/** Publishing against the service, opening files with the owner's master key. */
export function servicePublishDeps(masterKey: Uint8Array): PublishDeps {
  return {
    publication: publicationApi,
    listAttachments: (id) => attachmentsApi.listAttachments(id),
    getAttachmentDownload: (id, aid) => attachmentsApi.getAttachmentDownload(id, aid),
    downloadUrl,
    uploadPresigned,
    decryptAttachment: (bytes, meta) => decryptAttachment(bytes, meta, masterKey),
    sha256Hex,
    now: () => new Date(),
  };
}
