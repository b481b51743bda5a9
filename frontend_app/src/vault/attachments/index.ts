// Files of map vaults: per-file encryption, the upload and download roads
// every uploader uses, previews, node references, and the editor page's
// file operations. No React.
export {
  ATTACHMENT_ALGORITHM,
  ATTACHMENT_FORMAT,
  ATTACHMENT_KEY_WRAP,
  decryptAttachment,
  encryptAttachment,
  sha256Hex,
  type AttachmentEncryptionMeta,
  type AttachmentRole,
  type EncryptedAttachment,
} from './attachmentCrypto';
export { serviceAttachmentClient, type AttachmentClient } from './attachmentClient';
export {
  OCTET_STREAM,
  uploadAttachment,
  UploadStepError,
  type UploadedAttachment,
  type UploadInput,
} from './uploadAttachment';
export { downloadAttachment, type DownloadedAttachment } from './downloadAttachment';
export { BatchUploadError, runUploadBatch } from './uploadBatch';
export { previewCardSvg, cardExtension, cardName, escapeXml, type CardFile } from './previewCard';
export {
  makeAttachmentPreview,
  canvasPictureRenderer,
  PREVIEW_HEIGHT,
  PREVIEW_WIDTH,
  type AttachmentPreview,
  type PictureRenderer,
} from './makeAttachmentPreview';
export {
  appendAttachmentLines,
  attachmentLine,
  knownAttachments,
  nodeAttachmentsOf,
  withAttachedFiles,
  type ExternalNodeAttachments,
} from './nodeAttachments';
export { PreviewLoader, hasPreview, type LoadNodeAttachmentPreview } from './PreviewLoader';
export {
  AttachmentOperations,
  IDLE_UPLOAD,
  LOCAL_ATTACHMENT_PREFIX,
  UPLOAD_MESSAGE_MS,
  type AttachmentContent,
  type AttachmentOperationsDeps,
  type UploadState,
} from './attachmentOperations';
export * from './messages';
