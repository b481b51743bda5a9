// Encrypted share exports: the codec, the owner's tab and the recipient page's roads.
export { ShareTab, type ShareTabProps } from './ShareTab';
export {
  createShareExport,
  openShareExport,
  encryptShareAttachment,
  decryptShareAttachment,
  deriveShareKey,
  SHARE_MEDIA_TYPE,
  SHARE_KDF_CAPS,
  type ShareEncryptionMeta,
  type ShareExportPayload,
} from './shareCodec';
export {
  createEncryptedShare,
  importSharedVault,
  shareFormProblem,
  shareExpiry,
  DEFAULT_SHARE_FORM,
  type ShareForm,
} from './shareRoads';
export { remapAttachmentIds } from './remapAttachments';
