// After a save on the service, the editor stores a fresh lobby picture per
// theme and drops the vault's older ones.
import { attachmentsApi, type AttachmentRecord } from '../../../api';
import type { SessionKeys } from '../../../crypto';
import type { MapDocument } from '../../../map';
import { isVaultPreviewMeta, previewAttachmentName, VAULT_PREVIEW_ROLE } from './previewAttachments';
import { uploadAttachment, UploadStepError, type UploadedAttachment } from '../../attachments';
import { renderVaultPreviewUpload, type PreviewUpload } from './rasterizeVaultPreview';
import type { PreviewTheme } from './renderVaultPreviewSvg';

export interface PreviewUploadDeps {
  api: Pick<
    typeof attachmentsApi,
    'listAttachments' | 'initAttachment' | 'uploadPresigned' | 'completeAttachment' | 'deleteAttachment'
  >;
  render: (document: Pick<MapDocument, 'root' | 'image_sizes'>, theme: PreviewTheme) => Promise<PreviewUpload>;
}

const defaultDeps: PreviewUploadDeps = { api: attachmentsApi, render: renderVaultPreviewUpload };

// One upload per vault at a time: a later save's pictures never race an earlier one's clean-up.
const queues = new Map<string, Promise<void>>();

/** Queues the pictures of a save behind any still running for the same vault. */
export function queueVaultPreviews(
  vaultId: string,
  document: Pick<MapDocument, 'root' | 'image_sizes'>,
  keys: Pick<SessionKeys, 'masterKey'>,
  deps: PreviewUploadDeps = defaultDeps,
): Promise<void> {
  const before = queues.get(vaultId) ?? Promise.resolve();
  const next = before.catch(() => undefined).then(() => uploadVaultPreviews(vaultId, document, keys, deps));
  const settled = next.catch(() => undefined);
  queues.set(vaultId, settled);
  void settled.then(() => {
    if (queues.get(vaultId) === settled) queues.delete(vaultId);
  });
  return next;
}

export async function uploadVaultPreviews(
  vaultId: string,
  document: Pick<MapDocument, 'root' | 'image_sizes'>,
  keys: Pick<SessionKeys, 'masterKey'>,
  deps: PreviewUploadDeps = defaultDeps,
  themes: readonly PreviewTheme[] = ['dark', 'light'],
): Promise<void> {
  const before: AttachmentRecord[] = await deps.api.listAttachments(vaultId);
  const made = new Set<string>();
  for (const theme of themes) {
    const picture = await deps.render(document, theme);
    let uploaded: UploadedAttachment;
    try {
      uploaded = await uploadAttachment(deps.api, keys.masterKey, {
        vaultId,
        name: previewAttachmentName(theme),
        contentType: picture.contentType,
        bytes: picture.bytes,
        meta: {
          duskfold_role: VAULT_PREVIEW_ROLE,
          preview_theme: theme,
          node_count: picture.stats.nodeCount,
          note_count: picture.stats.noteCount,
          attachment_count: picture.stats.attachmentCount,
        },
      });
    } catch (error) {
      // A picture that never became available is not left behind as a record.
      if (error instanceof UploadStepError)
        await deps.api.deleteAttachment(vaultId, error.attachmentId).catch(() => undefined);
      throw error;
    }
    made.add(uploaded.id);
  }
  // Older pictures go only once the new ones are stored, so a vault never has none between saves.
  for (const old of before) {
    if (!made.has(old.id) && isVaultPreviewMeta(old.encryption_meta)) {
      await deps.api.deleteAttachment(vaultId, old.id).catch(() => undefined);
    }
  }
}
