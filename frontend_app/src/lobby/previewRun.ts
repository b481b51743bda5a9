// One reading of the lobby's preview pictures. A run that is cancelled (a
// newer run, or the page going away) answers nothing and revokes every
// object URL it made, also those it makes after the cancel.
import type { AttachmentRecord, DownloadTicket, EncryptionMeta } from '../api';
import { findPreviewAttachment, previewStatsOf, type PreviewTheme, type VaultPreviewSnapshot } from '../vault/meta';
import { perVaultRequests, runLimited, type Limiter } from './runLimited';
import { LOBBY_TEXTS } from './messages';

export interface VaultPreviewState {
  loading: boolean;
  summary?: VaultPreviewSnapshot;
  error?: string;
}

export interface PreviewRunDeps {
  listAttachments: (vaultId: string) => Promise<AttachmentRecord[]>;
  getAttachmentDownload: (vaultId: string, attachmentId: string) => Promise<DownloadTicket>;
  downloadUrl: (url: string) => Promise<Uint8Array>;
  decrypt: (bytes: Uint8Array, meta: EncryptionMeta | null | undefined) => Promise<Uint8Array>;
  createObjectURL: (blob: Blob) => string;
  revokeObjectURL: (url: string) => void;
}

export interface PreviewRun {
  /** The pictures by vault id; null when the run was cancelled. */
  result: Promise<Record<string, VaultPreviewState> | null>;
  /** The URLs this run made and that are shown once its result is applied. */
  urls: string[];
  cancel: () => void;
}

export function startPreviewRun(
  vaults: readonly { id: string; updated_at: string }[],
  theme: PreviewTheme,
  deps: PreviewRunDeps,
  gate: Limiter = perVaultRequests,
): PreviewRun {
  let current = true;
  const urls: string[] = [];
  const revokeAll = () => {
    for (const url of urls.splice(0)) deps.revokeObjectURL(url);
  };

  const one = async (vault: { id: string; updated_at: string }): Promise<VaultPreviewState> => {
    try {
      const found = findPreviewAttachment(await deps.listAttachments(vault.id), theme);
      if (!found) return { loading: false };
      const ticket = await deps.getAttachmentDownload(vault.id, found.id);
      let bytes = await deps.downloadUrl(ticket.download_url);
      if (ticket.encrypted) bytes = await deps.decrypt(bytes, ticket.encryption_meta);
      const url = deps.createObjectURL(
        new Blob([bytes as Uint8Array<ArrayBuffer>], { type: ticket.content_type || 'image/webp' }),
      );
      urls.push(url);
      if (!current) revokeAll();
      const stats = previewStatsOf(found.encryption_meta);
      return {
        loading: false,
        summary: {
          format: 'tree',
          image_data_url: url,
          updated_at: vault.updated_at,
          ...stats,
          saved_at: found.uploaded_at,
        },
      };
    } catch (error) {
      return {
        loading: false,
        error: error instanceof Error && error.message ? error.message : LOBBY_TEXTS.previewUnavailable,
      };
    }
  };

  const result = runLimited(vaults, gate, one, () => current).then((settled) => {
    if (!current) {
      revokeAll();
      return null;
    }
    const out: Record<string, VaultPreviewState> = {};
    vaults.forEach((vault, i) => {
      const r = settled[i];
      out[vault.id] = r?.status === 'fulfilled' ? r.value : { loading: false, error: LOBBY_TEXTS.previewUnavailable };
    });
    return out;
  });

  return {
    result,
    urls,
    cancel: () => {
      if (!current) return;
      current = false;
      revokeAll();
    },
  };
}
