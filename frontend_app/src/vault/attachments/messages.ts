// Texts of the attachment roads and operations, in one place.
export const ATTACHMENT_TEXTS = {
  missingOwnerMeta: 'Attachment is missing owner-side encryption metadata',
  encryptingFiles: 'Encrypting files…',
  encryptingPreviews: 'Encrypting file previews…',
  preparingLocal: 'Preparing local attachments…',
  uploadFailed: 'Failed to upload attachment',
  nodeUploadFailed: 'Failed to upload node attachment',
  localPrepareFailed: 'Failed to prepare local node attachment',
  copyFailed: 'Failed to copy attachment',
  downloadFailed: 'Failed to download attachment',
  deleteFailed: 'Failed to delete attachment',
  assignFailed: 'Failed to update attachment node',
  nodeDownloadFailed: 'Failed to download node attachment',
  localPayloadMissing: 'Local attachment payload is unavailable.',
  saveFailed: 'Failed to save attachment',
  nodeLoadFailed: 'Failed to load node attachment',
  previewLoadFailed: 'Failed to load node attachment preview',
  nodeDeleteFailed: 'Failed to delete node attachment',
  canvasUnavailable: 'Canvas preview rendering is unavailable',
  encodeFailed: 'Failed to encode image preview',
  cardCaption: 'Encrypted preview card',
  uploadToastFailed: 'Attachment upload failed',
  receivingFiles: 'Encrypting dropped files…',
  unavailable: 'Attachments are not available here',
} as const;

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export const uploadingLabel = (name: string) => `Uploading ${name}…`;
export const addingLabel = (name: string) => `Adding ${name}…`;
export const vaultFilesUploaded = (n: number) => plural(n, 'attachment uploaded', 'attachments uploaded');
export const nodeFilesUploaded = (n: number) => plural(n, 'node attachment uploaded', 'node attachments uploaded');
export const localFilesAdded = (n: number) => plural(n, 'local attachment added', 'local attachments added');
export const filesAttachedToast = (n: number) => plural(n, 'encrypted file attached', 'encrypted files attached');
/** A batch that stopped part way: which file failed, and that nothing of the batch was kept. */
export const batchFailedMessage = (failed: string, cause: string) =>
  `${cause} (${failed}); no file of this upload was kept`;
