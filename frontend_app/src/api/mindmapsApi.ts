import { pathSegment, queryValue } from './pathSegment';
import { apiClient } from './request';
import type {
  CreatedVault,
  StorageSummary,
  VaultDetail,
  VaultMetaUpdate,
  VaultRecord,
  VaultRecordInput,
  VersionRecord,
} from './types';

const vault = (id: string) => `/mindmaps/${pathSegment(id, 'vault id')}`;

export const mindmapsApi = {
  list: () => apiClient.get<VaultRecord[]>('/mindmaps'),
  get: (id: string) => apiClient.get<VaultDetail>(vault(id)),
  create: (input: VaultRecordInput) => apiClient.post<CreatedVault>('/mindmaps', input),
  update: (id: string, input: VaultRecordInput) => apiClient.put<void>(vault(id), input),
  delete: (id: string) => apiClient.delete<void>(vault(id)),
  uploadBlob: (id: string, bytes: Uint8Array) => apiClient.postBytes<unknown>(`${vault(id)}/upload`, bytes),
  /** The current content, or a stored version's when `versionId` is given. */
  downloadBlob: (id: string, versionId?: string | null) =>
    apiClient.getBytes(versionId ? `${vault(id)}/blob?version_id=${queryValue(versionId)}` : `${vault(id)}/blob`),
  updateMeta: (id: string, update: VaultMetaUpdate) => apiClient.put<void>(`${vault(id)}/meta`, update),
  getStorage: () => apiClient.get<StorageSummary>('/mindmaps/my/storage'),
  listVersions: (id: string) => apiClient.get<VersionRecord[]>(`${vault(id)}/versions`),
  deleteVersion: (id: string, versionId: string) =>
    apiClient.delete<void>(`${vault(id)}/versions/${pathSegment(versionId, 'version id')}`),
};
