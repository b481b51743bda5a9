import { ApiError, readErrorBody, statusLine } from './ApiError';
import { serverOrigin } from './origin';
import { pathSegment } from './pathSegment';
import { apiClient, apiRequest } from './request';
import { downloadUrl, uploadPresigned } from './transfers';
import type {
  AttachmentRecord,
  AttachmentUploadSlot,
  CompleteUploadInput,
  CopiedAttachment,
  CreateShareInput,
  DownloadTicket,
  InitAttachmentInput,
  InitShareAttachmentInput,
  PublicShare,
  PublicShareAttachmentDownload,
  ShareRecord,
  ShareUploadSlot,
} from './types';

const vault = (id: string) => `/mindmaps/${pathSegment(id, 'vault id')}`;
const attachment = (id: string, aid: string) => `${vault(id)}/attachments/${pathSegment(aid, 'attachment id')}`;
const share = (id: string, sid: string) => `${vault(id)}/shares/${pathSegment(sid, 'share id')}`;

/** Public share reads: on the origin itself, without "/api" and without a token. */
async function publicRead<T>(path: string, fallback: string): Promise<T> {
  const res = await fetch(serverOrigin() + path);
  if (!res.ok) {
    const { error, code } = await readErrorBody(res);
    throw new ApiError(res.status, error || `${fallback}: ${statusLine(res)}`, code);
  }
  return (await res.json()) as T;
}

export const attachmentsApi = {
  listAttachments: (id: string) => apiClient.get<AttachmentRecord[]>(`${vault(id)}/attachments`),
  initAttachment: (id: string, input: InitAttachmentInput) =>
    apiClient.post<AttachmentUploadSlot>(`${vault(id)}/attachments/init`, input),
  completeAttachment: (id: string, aid: string, input: CompleteUploadInput) =>
    apiClient.post<AttachmentRecord>(`${attachment(id, aid)}/complete`, input),
  copyAttachment: (id: string, aid: string, nodeId: string) =>
    apiClient.post<CopiedAttachment>(`${attachment(id, aid)}/copy`, { node_id: nodeId }),
  getAttachmentDownload: (id: string, aid: string) => apiClient.get<DownloadTicket>(`${attachment(id, aid)}/download`),
  /** Null moves the file to the vault root: the key is sent as null, since a body without it changes nothing. */
  updateAttachmentNode: (id: string, aid: string, nodeId: string | null) =>
    apiClient.patch<void>(attachment(id, aid), { node_id: nodeId }),
  deleteAttachment: (id: string, aid: string) => apiClient.delete<void>(attachment(id, aid)),

  /** A signal drops a list still on its way (the lobby asks for every vault's at once). */
  listShares: (id: string, options: { signal?: AbortSignal } = {}) =>
    apiRequest<ShareRecord[]>(`${vault(id)}/shares`, { method: 'GET', signal: options.signal }),
  createShare: (id: string, input: CreateShareInput) => apiClient.post<ShareUploadSlot>(`${vault(id)}/shares`, input),
  completeShareUpload: (id: string, sid: string, input: CompleteUploadInput) =>
    apiClient.post<void>(`${share(id, sid)}/complete`, input),
  revokeShare: (id: string, sid: string) => apiClient.post<void>(`${share(id, sid)}/revoke`, {}),
  initShareAttachment: (id: string, sid: string, input: InitShareAttachmentInput) =>
    apiClient.post<AttachmentUploadSlot>(`${share(id, sid)}/attachments`, input),
  completeShareAttachment: (id: string, sid: string, aid: string, input: CompleteUploadInput) =>
    apiClient.post<void>(`${share(id, sid)}/attachments/${pathSegment(aid, 'attachment id')}/complete`, input),

  getPublicShare: (shareId: string) =>
    publicRead<PublicShare>(`/share/${pathSegment(shareId, 'share id')}`, 'Failed to load shared vault'),
  getPublicShareAttachmentDownload: (shareId: string, aid: string) =>
    publicRead<PublicShareAttachmentDownload>(
      `/share/${pathSegment(shareId, 'share id')}/attachments/${pathSegment(aid, 'attachment id')}/download`,
      'Failed to load shared attachment',
    ),

  uploadPresigned,
  downloadUrl,
};
