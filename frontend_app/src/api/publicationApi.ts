import { pathSegment } from './pathSegment';
import { apiClient } from './request';
import type {
  AttachmentUploadSlot,
  BrandRecord,
  CompleteUploadInput,
  CreatePublicationInput,
  InitPublicationAttachmentInput,
  PublicationRecord,
  UploadSlot,
} from './types';

const publication = (id: string) => `/mindmaps/${pathSegment(id, 'vault id')}/publication`;

export const publicationApi = {
  get: (id: string) => apiClient.get<PublicationRecord>(publication(id)),
  create: (id: string, input: CreatePublicationInput) => apiClient.post<UploadSlot>(publication(id), input),
  complete: (id: string, input: CompleteUploadInput) => apiClient.post<void>(`${publication(id)}/complete`, input),
  unpublish: (id: string) => apiClient.delete<void>(publication(id)),
  initAttachment: (id: string, input: InitPublicationAttachmentInput) =>
    apiClient.post<AttachmentUploadSlot>(`${publication(id)}/attachments`, input),
  completeAttachment: (id: string, aid: string, input: CompleteUploadInput) =>
    apiClient.post<void>(`${publication(id)}/attachments/${pathSegment(aid, 'attachment id')}/complete`, input),

  getBrand: () => apiClient.get<BrandRecord>('/auth/brand'),
  setTagline: (tagline: string) => apiClient.patch<void>('/auth/brand', { tagline }),
  /** A local object address for the logo; the caller revokes it when done. */
  getBrandLogoObjectUrl: async (): Promise<string> => {
    const bytes = await apiClient.getBytes('/auth/brand/logo');
    return URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>]));
  },
  uploadLogo: (bytes: Uint8Array, contentType: string) =>
    apiClient.postBytes<void>('/auth/brand/logo', bytes, contentType),
  deleteLogo: () => apiClient.delete<void>('/auth/brand/logo'),
};
