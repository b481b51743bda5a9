// Creating a share and importing one, as the Share tab and the recipient
// page run them. No React.
import { attachmentsApi, downloadUrl, uploadPresigned, type AttachmentRecord, type PublicShare } from '../../api';
import { encryptAttachment, decryptAttachment } from '../../vault/attachments';
import { encryptJsonDocument, type SessionKeys } from '../../crypto';
import type { MapDocument } from '../../map';
import { createSealedVault } from '../../vault/roads';
import { IMPORTED_LABEL } from '../../vault/meta';
import type { VaultBackend } from '../../vault/backends';
import { SHARE_MAX_EXPIRY_DAYS, SHARE_TEXTS } from './messages';
import { remapAttachmentIds } from './remapAttachments';
import {
  createShareExport,
  decryptShareAttachment,
  encryptShareAttachment,
  SHARE_MEDIA_TYPE,
  type ShareExportPayload,
} from './shareCodec';
import { SHARE_PASSPHRASE_MIN_LENGTH } from '../../crypto';

export interface ShareForm {
  name: string;
  passphrase: string;
  passphraseConfirm: string;
  passphraseHint: string;
  expiresInDays: string;
  neverExpires: boolean;
  includeAttachments: boolean;
}

export const DEFAULT_SHARE_FORM: ShareForm = {
  name: 'Encrypted share export.cbnshare',
  passphrase: '',
  passphraseConfirm: '',
  passphraseHint: '',
  expiresInDays: '7',
  neverExpires: false,
  includeAttachments: true,
};

/** The first failing check's message, or null. */
export function shareFormProblem(form: ShareForm): string | null {
  if (form.passphrase.trim() === '') return SHARE_TEXTS.passphraseRequired;
  if (form.passphrase.length < SHARE_PASSPHRASE_MIN_LENGTH) return SHARE_TEXTS.passphraseShort;
  if (form.passphrase !== form.passphraseConfirm) return SHARE_TEXTS.passphraseMismatch;
  const days = parseInt(form.expiresInDays, 10);
  if (!form.neverExpires && Number.isFinite(days) && days > SHARE_MAX_EXPIRY_DAYS) return SHARE_TEXTS.expiryTooLong;
  return null;
}

/** No expiry for "Never expires", no number, or 0 and below. */
export function shareExpiry(form: ShareForm, now: Date): string | undefined {
  const days = parseInt(form.expiresInDays, 10);
  if (form.neverExpires || !Number.isFinite(days) || days <= 0) return undefined;
  return new Date(now.getTime() + days * 86_400_000).toISOString();
}

export function shareName(form: ShareForm, titleField: string): string {
  return form.name.trim() || `${titleField || 'vault'}.cbnshare`;
}

export function shareTitle(titleField: string, savedTitle: string | null): string {
  return titleField.trim() || (savedTitle ?? '').trim() || 'Untitled vault';
}

function roleOf(r: AttachmentRecord): unknown {
  return r.encryption_meta?.duskfold_role;
}

export interface CreateShareInput {
  vaultId: string;
  document: MapDocument;
  titleField: string;
  savedTitle: string | null;
  attachments: readonly AttachmentRecord[];
  form: ShareForm;
  masterKey: Uint8Array;
  now?: Date;
}

export async function createEncryptedShare(input: CreateShareInput): Promise<string> {
  const { vaultId, form } = input;
  const now = input.now ?? new Date();
  const payload: ShareExportPayload = {
    title: shareTitle(input.titleField, input.savedTitle),
    tree: input.document,
    exported_at: now.toISOString(),
    source_vault_id: vaultId,
    include_attachments: form.includeAttachments,
  };
  const made = await createShareExport(payload, form.passphrase);
  const hint = form.passphraseHint.trim();
  const expires = shareExpiry(form, now);
  const slot = await attachmentsApi.createShare(vaultId, {
    name: shareName(form, input.titleField),
    scope: 'map',
    include_attachments: form.includeAttachments,
    ...(hint ? { passphrase_hint: form.passphraseHint } : {}),
    ...(expires ? { expires_at: expires } : {}),
    content_type: SHARE_MEDIA_TYPE,
    size_bytes: made.ciphertext.length,
    encryption_meta: { ...made.encryptionMeta },
  });
  const version = await uploadPresigned(slot.upload_url, made.ciphertext, {
    ...(slot.upload_headers ?? {}),
    'Content-Type': SHARE_MEDIA_TYPE,
  });
  await attachmentsApi.completeShareUpload(vaultId, slot.share_id, {
    version_id: version ?? '',
    checksum_sha256: made.checksumSha256,
  });
  if (form.includeAttachments) {
    const known = input.attachments.length > 0 ? input.attachments : await attachmentsApi.listAttachments(vaultId);
    const files = known.filter(
      (r) => r.status === 'available' && roleOf(r) !== 'preview' && roleOf(r) !== 'vault_preview',
    );
    for (const file of files) {
      const ticket = await attachmentsApi.getAttachmentDownload(vaultId, file.id);
      const stored = await downloadUrl(ticket.download_url);
      const plain = ticket.encrypted
        ? await decryptAttachment(
            stored,
            (ticket.encryption_meta ?? file.encryption_meta) as Record<string, unknown>,
            input.masterKey,
          )
        : stored;
      const sealed = await encryptShareAttachment(plain, made.shareKey);
      const contentType = ticket.content_type || file.content_type || 'application/octet-stream';
      const up = await attachmentsApi.initShareAttachment(vaultId, slot.share_id, {
        name: file.name,
        content_type: contentType,
        size: sealed.ciphertext.length,
        node_id: file.node_id ?? null,
        source_attachment_id: file.id,
        encryption_meta: { ...made.encryptionMeta },
      });
      const v = await uploadPresigned(up.upload_url, sealed.ciphertext, {
        ...(up.upload_headers ?? {}),
        'Content-Type': contentType,
      });
      await attachmentsApi.completeShareAttachment(vaultId, slot.share_id, up.attachment_id, {
        version_id: v ?? '',
        checksum_sha256: sealed.checksumSha256,
      });
    }
  }
  return slot.share_id;
}

/** A name safe to save under: its last path component, without control characters. */
export function safeFileName(name: string, fallback = 'download'): string {
  const last = name.split(/[/\\]/).pop() ?? '';
  // eslint-disable-next-line no-control-regex
  const clean = last.replace(/[\u0000-\u001f\u007f]/g, '').trim();
  return clean === '' || clean === '.' || clean === '..' ? fallback : clean;
}

export interface ImportInput {
  shareId: string;
  share: PublicShare;
  payload: ShareExportPayload;
  shareKey: Uint8Array;
  keys: SessionKeys;
  backend: Pick<VaultBackend, 'createVault' | 'uploadBlob' | 'deleteVault' | 'updateMeta'>;
  localMode: boolean;
}

/** Imports the share as a vault of the user's; answers its id and the status line. */
export async function importSharedVault(input: ImportInput): Promise<{ id: string; status: string }> {
  const { keys, backend, share, shareKey } = input;
  const newIds = new Map<string, string>();
  const files = share.attachments ?? [];
  // Files first, so the document can name them by their new ids; a failure
  // anywhere removes the half-made vault with the files uploaded so far.
  const id = await createSealedVault(
    { backend, keys },
    input.payload.title,
    (dek) => {
      const tree = input.payload.tree;
      return encryptJsonDocument({ ...tree, root: remapAttachmentIds(tree.root, newIds) }, dek);
    },
    async (vaultId) => {
      if (input.localMode) return;
      for (const f of files) {
        const ticket = await attachmentsApi_publicDownload(input.shareId, f.id);
        const plain = await decryptShareAttachment(await downloadUrl(ticket.download_url), shareKey);
        const sealed = await encryptAttachment(plain, keys.masterKey);
        const contentType = ticket.content_type || f.content_type || 'application/octet-stream';
        const slot = await attachmentsApi.initAttachment(vaultId, {
          name: safeFileName(f.name, 'file'),
          content_type: contentType,
          size: sealed.ciphertext.length,
          ...(f.node_id ? { node_id: f.node_id } : {}),
          encrypted: true,
          encryption_meta: sealed.encryptionMeta,
        });
        // The vault's own file is ciphertext, sent as octet-stream like every
        // other (the store accepts only the type its address was signed for).
        const v = await uploadPresigned(slot.upload_url, sealed.ciphertext, {
          ...(slot.upload_headers ?? {}),
          'Content-Type': 'application/octet-stream',
        });
        await attachmentsApi.completeAttachment(vaultId, slot.attachment_id, {
          version_id: v ?? '',
          checksum_sha256: sealed.checksumSha256,
        });
        const source = (f as { source_attachment_id?: string }).source_attachment_id;
        newIds.set(f.id, slot.attachment_id);
        if (source) newIds.set(source, slot.attachment_id);
      }
    },
  );
  try {
    await backend.updateMeta(id, { vault_labels: [IMPORTED_LABEL] });
  } catch {
    // The label is a convenience; the vault is imported without it.
  }
  let status: string = SHARE_TEXTS.imported(newIds.size === 0 ? 0 : files.length);
  if (input.localMode && files.length > 0) status = SHARE_TEXTS.importedLocalWithout(files.map((f) => f.name));
  return { id, status };
}

const attachmentsApi_publicDownload = (shareId: string, aid: string) =>
  attachmentsApi.getPublicShareAttachmentDownload(shareId, aid);
