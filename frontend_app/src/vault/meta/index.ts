// What the lobby knows about vaults beyond their records: labels and colours,
// the lobby metadata store, and the preview pictures.
export * from './labels';
export {
  toVaultRow,
  vaultCardState,
  isBoardRecord,
  type VaultRow,
  type VaultRowInput,
  type VaultCardState,
} from './vaultRow';
export {
  normalizeLobbyMeta,
  normalizeVaultLobbyMeta,
  mergeLobbyMeta,
  collectLegacyLobbyMeta,
  LOBBY_META_KEY_PREFIX,
  type LobbyMeta,
  type VaultLobbyMeta,
} from './lobbyMeta';
export { createLobbyMetaStore, type LobbyMetaStore, type LobbyMetaState, type LobbyMetaSource } from './LobbyMetaStore';
export { lobbyMetaStore, useLobbyMeta } from './lobbyMetaStoreInstance';
export { useUserLabels, type UserLabelsApi } from './useUserLabels';
export { LOBBY_META_TEXTS } from './messages';
export {
  renderVaultPreviewSvg,
  escapeSvgText,
  truncatePreviewText,
  svgDataUrl,
  PREVIEW_PALETTES,
  type PreviewTheme,
} from './previews/renderVaultPreviewSvg';
export { countVaultContent, type VaultContentCounts } from './previews/countVaultContent';
export {
  snapshotVaultPreview,
  storeVaultPreview,
  storeVaultPreviews,
  readVaultPreview,
  isValidPreviewSnapshot,
  PREVIEW_CACHE_LIMIT,
  type VaultPreviewSnapshot,
  type VaultPreviewPair,
} from './previews/previewSnapshots';
export {
  rasterizeVaultPreview,
  renderVaultPreviewUpload,
  RASTER_TEXTS,
  type PreviewUpload,
} from './previews/rasterizeVaultPreview';
export {
  isVaultPreviewMeta,
  previewThemeOf,
  previewStatsOf,
  findPreviewAttachment,
  previewAttachmentName,
  VAULT_PREVIEW_ROLE,
} from './previews/previewAttachments';
export { decryptAttachment as openPreviewFile } from '../attachments';
export { uploadVaultPreviews, queueVaultPreviews, type PreviewUploadDeps } from './previews/uploadVaultPreviews';
export { saveLocalVaultPreview, loadLocalVaultPreview, writeVaultPreviewFile } from './previews/localPreviewFile';
