// Local mode keeps a vault's two preview snapshots beside it in the local
// store, sealed under the preview key of the lobby record. Reads and writes
// never raise: a missing, stale or foreign file just gives no preview.
import { base64ToBytes, bytesToBase64, bytesToText, openSealed, sealBytes, textToBytes } from '../../../crypto';
import { getLocalAttachment, saveLocalAttachment } from '../../../desktop';
import type { MapDocument } from '../../../map';
import { lobbyMetaStore } from '../lobbyMetaStoreInstance';
import type { PreviewTheme } from './renderVaultPreviewSvg';
import {
  cachedPreviewPair,
  isValidPreviewSnapshot,
  readVaultPreview,
  snapshotVaultPreview,
  storeVaultPreviews,
  type VaultPreviewPair,
  type VaultPreviewSnapshot,
} from './previewSnapshots';

export const LOCAL_PREVIEW_ATTACHMENT = '__vault_preview';

export interface LocalPreviewDeps {
  previewKey: () => Promise<CryptoKey | null>;
  save: (vaultId: string, attachmentId: string, dataBase64: string) => Promise<unknown>;
  load: (vaultId: string, attachmentId: string) => Promise<string>;
}

const defaultDeps: LocalPreviewDeps = {
  previewKey: () => lobbyMetaStore.ensurePreviewKey(),
  save: saveLocalAttachment,
  load: getLocalAttachment,
};

export async function writeVaultPreviewFile(
  vaultId: string,
  updatedAt: string,
  deps: LocalPreviewDeps = defaultDeps,
): Promise<void> {
  try {
    const key = await deps.previewKey();
    if (!key) return;
    const pair = cachedPreviewPair(vaultId, updatedAt);
    if (!pair.dark && !pair.light) return;
    const sealed = await sealBytes(key, textToBytes(JSON.stringify({ version: 1, updated_at: updatedAt, ...pair })));
    await deps.save(vaultId, LOCAL_PREVIEW_ATTACHMENT, bytesToBase64(sealed));
  } catch {
    // The preview is a convenience; the vault itself is saved.
  }
}

export async function saveLocalVaultPreview(
  vaultId: string,
  updatedAt: string,
  document: Pick<MapDocument, 'root' | 'image_sizes'>,
  deps: LocalPreviewDeps = defaultDeps,
): Promise<VaultPreviewSnapshot> {
  const dark = snapshotVaultPreview(vaultId, updatedAt, document);
  await writeVaultPreviewFile(vaultId, updatedAt, deps);
  return dark;
}

export async function loadLocalVaultPreview(
  vaultId: string,
  updatedAt: string,
  theme: PreviewTheme,
  deps: LocalPreviewDeps = defaultDeps,
): Promise<VaultPreviewSnapshot | null> {
  try {
    const key = await deps.previewKey();
    if (!key) return null;
    const text = await deps.load(vaultId, LOCAL_PREVIEW_ATTACHMENT);
    const parsed = JSON.parse(bytesToText(await openSealed(key, base64ToBytes(text)))) as Record<string, unknown>;
    if (parsed.version !== 1 || parsed.updated_at !== updatedAt) return null;
    const pair: VaultPreviewPair = {};
    if (isValidPreviewSnapshot(parsed.dark)) pair.dark = parsed.dark;
    if (isValidPreviewSnapshot(parsed.light)) pair.light = parsed.light;
    storeVaultPreviews(vaultId, pair);
    return readVaultPreview(vaultId, updatedAt, theme);
  } catch {
    return null;
  }
}
