// Lobby pictures stored with a vault on the service: one sealed raster file
// per theme, marked in its metadata, with the vault's counts beside it.
import type { AttachmentRecord, EncryptionMeta } from '../../../api';
import type { PreviewTheme } from './renderVaultPreviewSvg';
import type { VaultContentCounts } from './countVaultContent';

export const VAULT_PREVIEW_ROLE = 'vault_preview';

export function previewAttachmentName(theme: PreviewTheme): string {
  return `__vault_preview_${theme}.webp`;
}

export function isVaultPreviewMeta(meta: EncryptionMeta | null | undefined): boolean {
  return meta?.duskfold_role === VAULT_PREVIEW_ROLE;
}

export function previewThemeOf(meta: EncryptionMeta | null | undefined): PreviewTheme | null {
  const theme = meta?.preview_theme;
  return theme === 'dark' || theme === 'light' ? theme : null;
}

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function previewStatsOf(meta: EncryptionMeta | null | undefined): VaultContentCounts {
  return {
    nodeCount: count(meta?.node_count),
    noteCount: count(meta?.note_count),
    attachmentCount: count(meta?.attachment_count),
  };
}

/** The vault's available picture for the theme, if any. */
export function findPreviewAttachment(list: readonly AttachmentRecord[], theme: PreviewTheme): AttachmentRecord | null {
  return (
    list.find(
      (a) =>
        a.status === 'available' &&
        isVaultPreviewMeta(a.encryption_meta) &&
        previewThemeOf(a.encryption_meta) === theme,
    ) ?? null
  );
}
