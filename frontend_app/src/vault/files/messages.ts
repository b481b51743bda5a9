// What the vault-files dialog, the attach sheet and the preview dialog say.
import type { VaultFilesTab } from './vaultFilesTab';

export const VAULT_FILES_TEXTS = {
  title: 'Vault files',
  close: 'Close',
  refresh: 'Refresh',
  loading: 'Loading…',
  vaultRoot: 'Vault root',
  untitledNode: 'Untitled node',
  noFiles: 'No files yet',
  upload: 'Upload file',
  uploading: 'Uploading…',
  dropTitle: 'Drop files here to upload',
  browse: 'Browse files',
  emptyTitle: 'No encrypted attachments yet',
  emptyHint: 'Click "Upload file" to add encrypted files to this vault',
  name: 'Name',
  node: 'Node',
  size: 'Size',
  uploaded: 'Uploaded',
  download: 'Download',
  delete: 'Delete',
  deleteTitle: 'Delete encrypted attachment',
  deleteConfirm: 'Delete attachment',
  tabPending: 'This tab is not available yet.',
  noExpiry: 'No expiry',
} as const;

export const TAB_LABELS: Readonly<Record<VaultFilesTab, string>> = {
  attachments: 'Files',
  shares: 'Share exports',
  publish: 'Publish',
};

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export const encryptedFileCount = (n: number) => plural(n, 'encrypted file', 'encrypted files');
export const attachTo = (node: string) => `New files attach to ${node}`;
export const dropHint = (node: string) => `Files are encrypted before storage and attach to ${node}`;
export const deleteMessage = (name: string) =>
  `Delete ${name}? The encrypted attachment blob will be removed from cloud storage.`;

/** "<n> file · <m> active share · <node>", each noun in the plural when its number is not 1. */
export function dialogSubtitle(files: number, shares: number, node: string): string {
  return `${plural(files, 'file', 'files')} · ${plural(shares, 'active share', 'active shares')} · ${node}`;
}

export const PREVIEW_TEXTS = {
  fallbackTitle: 'Attachment preview',
  closeTip: 'Close preview',
  loading: 'Loading preview…',
  unavailable: 'Preview is unavailable for this file.',
  pictureAlt: 'Attachment',
  pdfTitle: 'PDF preview',
  download: 'Download',
  close: 'Close',
  downloadFailed: 'Download failed',
  saveName: 'attachment',
  saved: (path: string) => `Saved — ${path}`,
} as const;

export const ATTACH_SHEET_TEXTS = {
  label: 'Attach files',
  title: 'Attach Files',
  close: 'Close',
  hint: 'Files are encrypted before upload',
  camera: ['Camera', 'Take a photo or video'],
  library: ['Photo Library', 'Choose from your gallery'],
  browse: ['Browse Files', 'Select any file from storage'],
  record: ['Record Audio', 'Record a voice note'],
} as const;
