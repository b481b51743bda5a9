import { errorText } from '../../shared';
import type { AttachmentRecord } from '../../api';
import { base64ToBytes, bytesToBase64 } from '../../crypto';
import { blobBytes, saveExportFile, type SaveOutcome } from '../../exchange/saving';
import { allNodes, ROOT_ID, type MapNode, type NodeAttachment } from '../../map';
import { serviceAttachmentClient, type AttachmentClient } from './attachmentClient';
import { downloadAttachment } from './downloadAttachment';
import { makeAttachmentPreview, type AttachmentPreview } from './makeAttachmentPreview';
import {
  addingLabel,
  ATTACHMENT_TEXTS,
  localFilesAdded,
  nodeFilesUploaded,
  uploadingLabel,
  vaultFilesUploaded,
} from './messages';
import { runUploadBatch } from './uploadBatch';
import { OCTET_STREAM, uploadAttachment } from './uploadAttachment';

export const UPLOAD_MESSAGE_MS = 3000;
export const LOCAL_ATTACHMENT_PREFIX = 'local-';

export interface UploadState {
  busy: boolean;
  label: string;
}

export const IDLE_UPLOAD: UploadState = Object.freeze({ busy: false, label: '' });

export interface AttachmentContent {
  name: string;
  contentType: string;
  blob: Blob;
}

export interface AttachmentOperationsDeps {
  vaultId: () => string;
  /** The session's master key; null while the session is locked. */
  masterKey: () => Uint8Array | null;
  localMode: () => boolean;
  /** The editor's selected node: files of the vault-files dialog go to it. */
  selectedNodeId: () => string;
  /** The open document's tree, as it is now. */
  currentRoot: () => MapNode | null;
  /** The vault's loaded attachment list. */
  records: () => readonly AttachmentRecord[];
  /** Changes one record's node in the loaded list. */
  setRecordNode: (attachmentId: string, nodeId: string | null) => void;
  /** Reloads the vault's attachment, share and publication lists. */
  reloadLists: () => Promise<void>;
  /** The vault-files error slot. */
  setError: (text: string | null) => void;
  setUpload: (state: UploadState) => void;
  /** The save-message line. */
  flash: (text: string, ms: number) => void;
  client?: AttachmentClient;
  saveFile?: (blob: Blob, name: string) => Promise<SaveOutcome>;
  makePreview?: (file: Blob, name: string) => Promise<AttachmentPreview>;
  createObjectURL?: (blob: Blob) => string;
  revokeObjectURL?: (url: string) => void;
  randomUUID?: () => string;
  now?: () => Date;
}

// A preview that is simply not on the service is no error worth showing.
function isMissing(error: unknown): boolean {
  const text = error instanceof Error ? error.message : String(error);
  return /\b404\b/.test(text) || /attachment not found/i.test(text);
}

// A preview address is only ever a picture: any other answered type is
// neutralised, so the address cannot render as a page.
function pictureType(type: string): string {
  return type.startsWith('image/') ? type : OCTET_STREAM;
}

function fileType(file: Blob): string {
  return file.type || OCTET_STREAM;
}

/**
 * The editor page's file operations. Each one clears and then fills the
 * vault-files error slot, and answers an empty result on failure (only
 * deleteNodeAttachment also throws). Decrypted files leave as downloads or
 * as typed blob addresses for picture elements, never as pages.
 */
export class AttachmentOperations {
  private readonly client: AttachmentClient;
  private readonly saveFile: (blob: Blob, name: string) => Promise<SaveOutcome>;
  private readonly makePreview: (file: Blob, name: string) => Promise<AttachmentPreview>;
  private readonly createUrl: (blob: Blob) => string;
  private readonly revokeUrl: (url: string) => void;
  private readonly uuid: () => string;
  private readonly now: () => Date;
  /** Source id (the picture or its preview) to its displayable address, for the page's life. */
  private readonly previewUrls = new Map<string, Promise<string | null>>();
  private readonly madeUrls = new Map<string, string>();

  constructor(private readonly deps: AttachmentOperationsDeps) {
    this.client = deps.client ?? serviceAttachmentClient;
    this.saveFile = deps.saveFile ?? ((blob, name) => saveExportFile(blob, name));
    this.makePreview = deps.makePreview ?? makeAttachmentPreview;
    this.createUrl = deps.createObjectURL ?? ((blob) => URL.createObjectURL(blob));
    this.revokeUrl = deps.revokeObjectURL ?? ((url) => URL.revokeObjectURL(url));
    this.uuid = deps.randomUUID ?? (() => crypto.randomUUID());
    this.now = deps.now ?? (() => new Date());
  }

  private key(): Uint8Array {
    const key = this.deps.masterKey();
    if (!key) throw new Error('The session is locked');
    return key;
  }

  private fail(error: unknown, fallback: string): void {
    this.deps.setError(errorText(error, fallback));
  }

  /** Files of the vault-files dialog, to the selected node (the root's files to the vault). */
  async uploadVaultFiles(files: readonly File[]): Promise<void> {
    if (this.deps.localMode() || files.length === 0) return;
    this.deps.setError(null);
    this.deps.setUpload({ busy: true, label: ATTACHMENT_TEXTS.encryptingFiles });
    const vaultId = this.deps.vaultId();
    const selected = this.deps.selectedNodeId();
    try {
      const key = this.key();
      await runUploadBatch(
        this.client,
        vaultId,
        files,
        (f) => f.name,
        async (file, track) => {
          this.deps.setUpload({ busy: true, label: uploadingLabel(file.name) });
          const up = await uploadAttachment(this.client, key, {
            vaultId,
            name: file.name,
            contentType: fileType(file),
            bytes: await blobBytes(file),
            nodeId: selected === ROOT_ID ? null : selected,
          });
          track(up.id);
        },
      );
      this.deps.flash(vaultFilesUploaded(files.length), UPLOAD_MESSAGE_MS);
    } catch (error) {
      this.fail(error, ATTACHMENT_TEXTS.uploadFailed);
    } finally {
      this.deps.setUpload(IDLE_UPLOAD);
      await this.deps.reloadLists().catch(() => {});
    }
  }

  /** Files dropped or picked on a node: each with its preview; answers the new entries, empty on failure. */
  async uploadNodeFiles(nodeId: string, files: readonly File[]): Promise<NodeAttachment[]> {
    if (files.length === 0) return [];
    if (this.deps.localMode()) return this.addLocalFiles(files);
    this.deps.setError(null);
    this.deps.setUpload({ busy: true, label: ATTACHMENT_TEXTS.encryptingPreviews });
    const vaultId = this.deps.vaultId();
    try {
      const key = this.key();
      const made = await runUploadBatch(
        this.client,
        vaultId,
        files,
        (f) => f.name,
        async (file, track) => {
          this.deps.setUpload({ busy: true, label: uploadingLabel(file.name) });
          const contentType = fileType(file);
          const main = await uploadAttachment(this.client, key, {
            vaultId,
            name: file.name,
            contentType,
            bytes: await blobBytes(file),
            nodeId,
            meta: { duskfold_role: 'primary' },
          });
          track(main.id);
          const preview = await this.makePreview(file, file.name);
          const pv = await uploadAttachment(this.client, key, {
            vaultId,
            name: `${file.name}.preview`,
            contentType: preview.contentType,
            bytes: await blobBytes(preview.blob),
            nodeId,
            meta: { duskfold_role: 'preview', preview_of_attachment_id: main.id, preview_kind: preview.kind },
          });
          track(pv.id);
          const entry: NodeAttachment = {
            attachment_id: main.id,
            preview_attachment_id: pv.id,
            name: file.name,
            content_type: contentType,
            size_bytes: file.size,
            preview_content_type: preview.contentType,
            preview_kind: preview.kind,
            uploaded_at: this.now().toISOString(),
          };
          return entry;
        },
      );
      await this.deps.reloadLists().catch(() => {});
      this.deps.flash(nodeFilesUploaded(made.length), UPLOAD_MESSAGE_MS);
      return made;
    } catch (error) {
      this.fail(error, ATTACHMENT_TEXTS.nodeUploadFailed);
      await this.deps.reloadLists().catch(() => {});
      return [];
    } finally {
      this.deps.setUpload(IDLE_UPLOAD);
    }
  }

  private async addLocalFiles(files: readonly File[]): Promise<NodeAttachment[]> {
    this.deps.setError(null);
    this.deps.setUpload({ busy: true, label: ATTACHMENT_TEXTS.preparingLocal });
    try {
      const made: NodeAttachment[] = [];
      for (const file of files) {
        this.deps.setUpload({ busy: true, label: addingLabel(file.name) });
        const preview = await this.makePreview(file, file.name);
        made.push({
          attachment_id: LOCAL_ATTACHMENT_PREFIX + this.uuid(),
          preview_attachment_id: null,
          name: file.name,
          content_type: fileType(file),
          size_bytes: file.size,
          preview_content_type: preview.contentType,
          preview_kind: preview.kind,
          uploaded_at: this.now().toISOString(),
          inline_data_base64: bytesToBase64(await blobBytes(file)),
          inline_preview_data_base64: bytesToBase64(await blobBytes(preview.blob)),
        });
      }
      this.deps.flash(localFilesAdded(made.length), UPLOAD_MESSAGE_MS);
      return made;
    } catch (error) {
      this.fail(error, ATTACHMENT_TEXTS.localPrepareFailed);
      return [];
    } finally {
      this.deps.setUpload(IDLE_UPLOAD);
    }
  }

  /** A stored file copied for another node (duplicate, paste); nothing on failure or in local mode. */
  async copyNodeAttachment(file: NodeAttachment, targetNodeId: string): Promise<NodeAttachment | null> {
    if (this.deps.localMode()) return null;
    this.deps.setError(null);
    try {
      const copy = await this.client.copyAttachment(this.deps.vaultId(), file.attachment_id, targetNodeId);
      return {
        ...file,
        attachment_id: copy.id,
        preview_attachment_id: null,
        uploaded_at: copy.uploaded_at || this.now().toISOString(),
      };
    } catch (error) {
      this.fail(error, ATTACHMENT_TEXTS.copyFailed);
      return null;
    }
  }

  private async decrypted(attachmentId: string) {
    return downloadAttachment(this.client, this.key(), this.deps.vaultId(), attachmentId);
  }

  /** The vault-files dialog's Download. */
  async downloadVaultAttachment(record: AttachmentRecord): Promise<SaveOutcome | null> {
    if (this.deps.localMode()) return null;
    this.deps.setError(null);
    try {
      const file = await this.decrypted(record.id);
      const type = file.contentType || OCTET_STREAM;
      return await this.saveFile(new Blob([file.bytes as BlobPart], { type }), file.name || record.name);
    } catch (error) {
      this.fail(error, ATTACHMENT_TEXTS.downloadFailed);
      return null;
    }
  }

  /** Deletes a file of the vault with the previews made for it. */
  async deleteVaultAttachment(record: AttachmentRecord): Promise<void> {
    if (this.deps.localMode()) return;
    this.deps.setError(null);
    const vaultId = this.deps.vaultId();
    try {
      const previews = new Set<string>();
      const root = this.deps.currentRoot();
      for (const node of root ? allNodes(root) : []) {
        for (const a of node.attachments ?? []) {
          if (a.attachment_id === record.id && a.preview_attachment_id) previews.add(a.preview_attachment_id);
        }
      }
      // Previews the list names for it too, so none is left behind when the document never held the entry.
      for (const r of this.deps.records()) {
        if (
          r.encryption_meta?.duskfold_role === 'preview' &&
          r.encryption_meta.preview_of_attachment_id === record.id
        ) {
          previews.add(r.id);
        }
      }
      for (const id of previews) {
        this.forgetPreview(id);
        await this.client.deleteAttachment(vaultId, id);
      }
      this.forgetPreview(record.id);
      await this.client.deleteAttachment(vaultId, record.id);
    } catch (error) {
      this.fail(error, ATTACHMENT_TEXTS.deleteFailed);
    } finally {
      await this.deps.reloadLists().catch(() => {});
    }
  }

  /** Moves a file to another node, or to the vault root with null. */
  async assignAttachmentNode(record: AttachmentRecord, nodeId: string | null): Promise<void> {
    if (this.deps.localMode()) return;
    this.deps.setError(null);
    try {
      await this.client.updateAttachmentNode(this.deps.vaultId(), record.id, nodeId);
      this.deps.setRecordNode(record.id, nodeId);
    } catch (error) {
      this.fail(error, ATTACHMENT_TEXTS.assignFailed);
    }
  }

  /** Saves a node's file where the user chooses. */
  async openNodeAttachment(file: NodeAttachment): Promise<SaveOutcome | null> {
    this.deps.setError(null);
    if (this.deps.localMode() || file.attachment_id.startsWith(LOCAL_ATTACHMENT_PREFIX)) {
      if (!file.inline_data_base64) {
        this.deps.setError(ATTACHMENT_TEXTS.localPayloadMissing);
        return null;
      }
      try {
        const blob = new Blob([base64ToBytes(file.inline_data_base64)], { type: file.content_type || OCTET_STREAM });
        return await this.saveFile(blob, file.name);
      } catch (error) {
        this.fail(error, ATTACHMENT_TEXTS.saveFailed);
        return null;
      }
    }
    try {
      const got = await this.decrypted(file.attachment_id);
      const type = got.contentType || file.content_type || OCTET_STREAM;
      return await this.saveFile(new Blob([got.bytes as BlobPart], { type }), got.name || file.name);
    } catch (error) {
      this.fail(error, ATTACHMENT_TEXTS.nodeDownloadFailed);
      return null;
    }
  }

  /** A node file's decrypted content, for the preview dialog. */
  async fetchNodeAttachmentContent(file: NodeAttachment): Promise<AttachmentContent | null> {
    if (this.deps.localMode() || file.attachment_id.startsWith(LOCAL_ATTACHMENT_PREFIX)) {
      if (!file.inline_data_base64) return null;
      const contentType = file.content_type || OCTET_STREAM;
      return {
        name: file.name,
        contentType,
        blob: new Blob([base64ToBytes(file.inline_data_base64)], { type: contentType }),
      };
    }
    this.deps.setError(null);
    try {
      const got = await this.decrypted(file.attachment_id);
      const contentType = got.contentType || file.content_type || OCTET_STREAM;
      return {
        name: got.name || file.name,
        contentType,
        blob: new Blob([got.bytes as BlobPart], { type: contentType }),
      };
    } catch (error) {
      this.fail(error, ATTACHMENT_TEXTS.nodeLoadFailed);
      return null;
    }
  }

  /** A displayable address of a node file's preview (the picture itself for pictures), cached per source. */
  loadNodeAttachmentPreview(file: NodeAttachment): Promise<string | null> {
    const local = this.deps.localMode() || file.attachment_id.startsWith(LOCAL_ATTACHMENT_PREFIX);
    const picture = file.content_type.startsWith('image/');
    const source = local || picture ? file.attachment_id : file.preview_attachment_id;
    if (!source) return Promise.resolve(null);
    const cached = this.previewUrls.get(source);
    if (cached) return cached;
    const made = (local ? this.localPreview(file, picture) : this.servicePreview(file, source)).then((url) => {
      if (url) this.madeUrls.set(source, url);
      else this.previewUrls.delete(source);
      return url;
    });
    this.previewUrls.set(source, made);
    return made;
  }

  private async localPreview(file: NodeAttachment, picture: boolean): Promise<string | null> {
    const data = picture ? file.inline_data_base64 : file.inline_preview_data_base64;
    if (!data) return null;
    const type = picture ? file.content_type || 'image/png' : file.preview_content_type || 'image/svg+xml';
    return this.createUrl(new Blob([base64ToBytes(data)], { type: pictureType(type) }));
  }

  private async servicePreview(file: NodeAttachment, source: string): Promise<string | null> {
    try {
      const got = await this.decrypted(source);
      const type = got.contentType || file.content_type || file.preview_content_type || 'image/svg+xml';
      return this.createUrl(new Blob([got.bytes as BlobPart], { type: pictureType(type) }));
    } catch (error) {
      if (!isMissing(error)) this.fail(error, ATTACHMENT_TEXTS.previewLoadFailed);
      return null;
    }
  }

  private forgetPreview(sourceId: string): void {
    this.previewUrls.delete(sourceId);
    const url = this.madeUrls.get(sourceId);
    if (url) {
      this.madeUrls.delete(sourceId);
      this.revokeUrl(url);
    }
  }

  /** Deletes a node's file and its preview (the notes panel); the failure is passed on as well. */
  async deleteNodeAttachment(file: NodeAttachment): Promise<void> {
    this.forgetPreview(file.attachment_id);
    if (file.preview_attachment_id) this.forgetPreview(file.preview_attachment_id);
    if (this.deps.localMode() || file.attachment_id.startsWith(LOCAL_ATTACHMENT_PREFIX)) return;
    this.deps.setError(null);
    const vaultId = this.deps.vaultId();
    try {
      if (file.preview_attachment_id) await this.client.deleteAttachment(vaultId, file.preview_attachment_id);
      await this.client.deleteAttachment(vaultId, file.attachment_id);
    } catch (error) {
      this.fail(error, ATTACHMENT_TEXTS.nodeDeleteFailed);
      throw error;
    } finally {
      await this.deps.reloadLists().catch(() => {});
    }
  }

  /** Revokes every address made for display; the page is going away. */
  dispose(): void {
    for (const url of this.madeUrls.values()) this.revokeUrl(url);
    this.madeUrls.clear();
    this.previewUrls.clear();
  }
}
