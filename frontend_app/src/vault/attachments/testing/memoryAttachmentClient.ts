import { ApiError, type AttachmentRecord, type InitAttachmentInput } from '../../../api';
import type { AttachmentClient } from '../attachmentClient';

interface Stored {
  record: AttachmentRecord;
  bytes: Uint8Array | null;
  uploadType?: string;
}

/** The service's attachment rows in memory, with a hook to fail one call. */
export function memoryAttachmentClient() {
  const files = new Map<string, Stored>();
  let seq = 0;
  const calls: string[] = [];
  let failOn: ((call: string, arg: string) => Error | null) | null = null;
  const check = (call: string, arg: string) => {
    calls.push(`${call} ${arg}`);
    const error = failOn?.(call, arg);
    if (error) throw error;
  };
  const find = (aid: string) => {
    const f = files.get(aid);
    if (!f) throw new ApiError(404, 'Attachment not found');
    return f;
  };
  const client: AttachmentClient = {
    listAttachments: async () =>
      [...files.values()].filter((f) => f.record.status === 'available').map((f) => ({ ...f.record })),
    initAttachment: async (_vault, input: InitAttachmentInput) => {
      check('init', input.name);
      const id = `a${++seq}`;
      files.set(id, {
        bytes: null,
        record: {
          id,
          node_id: input.node_id ?? null,
          name: input.name,
          content_type: input.content_type,
          size_bytes: input.size,
          uploaded_at: `2026-01-01T00:00:${String(seq).padStart(2, '0')}Z`,
          status: 'pending',
          encryption_meta: input.encryption_meta,
        },
      });
      return { attachment_id: id, upload_url: `/api/upload/${id}`, upload_headers: { 'X-Upload': id } };
    },
    uploadPresigned: async (url, bytes, headers = {}) => {
      const id = url.split('/').pop() as string;
      check('upload', id);
      const f = find(id);
      f.bytes = bytes.slice();
      f.uploadType = headers['Content-Type'];
      return `v-${id}`;
    },
    completeAttachment: async (_vault, aid) => {
      check('complete', aid);
      const f = find(aid);
      f.record.status = 'available';
      return { ...f.record };
    },
    copyAttachment: async (_vault, aid, nodeId) => {
      check('copy', aid);
      const f = find(aid);
      const id = `a${++seq}`;
      files.set(id, { ...f, record: { ...f.record, id, node_id: nodeId } });
      return { id, uploaded_at: '2026-02-02T00:00:00Z' };
    },
    getAttachmentDownload: async (_vault, aid) => {
      check('download', aid);
      const f = find(aid);
      return {
        download_url: `/api/blob/${aid}`,
        name: f.record.name,
        content_type: f.record.content_type,
        encrypted: true,
        encryption_meta: f.record.encryption_meta,
      };
    },
    downloadUrl: async (url) => find(url.split('/').pop() as string).bytes ?? new Uint8Array(),
    updateAttachmentNode: async (_vault, aid, nodeId) => {
      check('move', aid);
      find(aid).record.node_id = nodeId;
    },
    deleteAttachment: async (_vault, aid) => {
      check('delete', aid);
      find(aid);
      files.delete(aid);
    },
  };
  return {
    client,
    files,
    calls,
    failWhen: (rule: (call: string, arg: string) => Error | null) => {
      failOn = rule;
    },
  };
}
