// The vault-files dialog, the node attach sheet and the attachment preview.
export { EncryptedVaultDialog, type EncryptedVaultDialogProps } from './EncryptedVaultDialog';
export { FilesTab, type FilesTabProps } from './FilesTab';
export {
  AttachmentPreviewDialog,
  CLOSED_PREVIEW,
  type AttachmentPreviewDialogProps,
  type AttachmentPreviewState,
} from './AttachmentPreviewDialog';
export {
  useAttachmentPreview,
  type AttachmentPreviewControl,
  type AttachmentPreviewDeps,
} from './useAttachmentPreview';
export { classifyAttachment, previewBlob, PDF_TYPE, type PreviewKind } from './classifyAttachment';
export { UploadSheet, type UploadSheetProps } from './UploadSheet';
export {
  activeShareCount,
  availableCount,
  badgeColour,
  badgeText,
  expiryText,
  nodeLabel,
  nodeOptionsOf,
  recordAsNodeAttachment,
  uploadedText,
  type NodeOption,
} from './fileRows';
export { VAULT_FILES_TABS, type VaultFilesTab } from './vaultFilesTab';
export * from './messages';
