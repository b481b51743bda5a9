// The lobby's picture of a board: a snapshot of the canvas, sealed and
// stored as the vault's dark preview after a save.
import type { AttachmentRecord } from '../../api';
import { uploadAttachment, type AttachmentClient } from '../../vault/attachments';
import { isVaultPreviewMeta, previewAttachmentName, VAULT_PREVIEW_ROLE } from '../../vault/meta';

export interface BoardCounts {
  items: number;
  pictures: number;
}

type PreviewClient = Pick<
  AttachmentClient,
  'initAttachment' | 'uploadPresigned' | 'completeAttachment' | 'listAttachments' | 'deleteAttachment'
>;

function timeOf(record: Pick<AttachmentRecord, 'uploaded_at'>): number {
  return Date.parse(record.uploaded_at);
}

/**
 * Previews made before `mine`. Two saves close together upload two
 * previews at once; each removes only the ones older than its own, so the
 * newest always stays, whichever clean-up runs last. Anything whose time
 * cannot be read is kept.
 */
export function previewsOlderThan(list: readonly AttachmentRecord[], mine: AttachmentRecord): AttachmentRecord[] {
  const at = timeOf(mine);
  if (Number.isNaN(at)) return [];
  return list.filter((a) => {
    if (a.id === mine.id || !isVaultPreviewMeta(a.encryption_meta)) return false;
    const t = timeOf(a);
    return !Number.isNaN(t) && t < at;
  });
}

/** Uploads the snapshot as the board's preview, then removes older previews. Failures are the caller's to drop. */
export async function uploadBoardPreview(
  client: PreviewClient,
  masterKey: Uint8Array,
  vaultId: string,
  picture: { bytes: Uint8Array; type: string },
  counts: BoardCounts,
): Promise<void> {
  const contentType = picture.type || 'image/webp';
  const uploaded = await uploadAttachment(client as AttachmentClient, masterKey, {
    vaultId,
    name: previewAttachmentName('dark'),
    contentType,
    bytes: picture.bytes,
    meta: {
      duskfold_role: VAULT_PREVIEW_ROLE,
      preview_theme: 'dark',
      node_count: counts.items,
      note_count: 0,
      attachment_count: counts.pictures,
    },
  });
  const list = await client.listAttachments(vaultId);
  const mine = list.find((a) => a.id === uploaded.id) ?? uploaded.record;
  for (const old of previewsOlderThan(list, mine)) {
    await client.deleteAttachment(vaultId, old.id).catch(() => undefined);
  }
}
