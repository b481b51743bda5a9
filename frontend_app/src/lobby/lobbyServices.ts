// What the lobby calls beyond its storage backend. Pages use the defaults;
// component tests hand in fakes through the context.
import { createContext, useContext } from 'react';
import { attachmentsApi, mindmapsApi } from '../api';
import { getVaultBackend, type VaultBackend } from '../vault/backends';
import {
  lobbyMetaStore,
  loadLocalVaultPreview,
  openPreviewFile,
  saveLocalVaultPreview,
  type LobbyMetaStore,
} from '../vault/meta';

export interface LobbyServices {
  backendFor: (mode: string | null) => VaultBackend;
  listShares: typeof attachmentsApi.listShares;
  listAttachments: typeof attachmentsApi.listAttachments;
  getAttachmentDownload: typeof attachmentsApi.getAttachmentDownload;
  downloadUrl: typeof attachmentsApi.downloadUrl;
  openPreviewFile: typeof openPreviewFile;
  deleteVersion: typeof mindmapsApi.deleteVersion;
  meta: LobbyMetaStore;
  saveLocalPreview: typeof saveLocalVaultPreview;
  loadLocalPreview: typeof loadLocalVaultPreview;
}

export const defaultLobbyServices: LobbyServices = {
  backendFor: (mode) => getVaultBackend(mode),
  listShares: (id, options) => attachmentsApi.listShares(id, options),
  listAttachments: (id) => attachmentsApi.listAttachments(id),
  getAttachmentDownload: (id, aid) => attachmentsApi.getAttachmentDownload(id, aid),
  downloadUrl: (url) => attachmentsApi.downloadUrl(url),
  openPreviewFile,
  deleteVersion: (id, versionId) => mindmapsApi.deleteVersion(id, versionId),
  meta: lobbyMetaStore,
  saveLocalPreview: saveLocalVaultPreview,
  loadLocalPreview: loadLocalVaultPreview,
};

export const LobbyServicesContext = createContext<LobbyServices>(defaultLobbyServices);

export function useLobbyServices(): LobbyServices {
  return useContext(LobbyServicesContext);
}
