import { mindmapsApi } from '../../api';
import type { VaultBackend } from './VaultBackend';

/** The service itself, one client call per operation. */
export class ServerVaultBackend implements VaultBackend {
  listVaults() {
    return mindmapsApi.list();
  }

  getVault(id: string) {
    return mindmapsApi.get(id);
  }

  createVault(input: Parameters<VaultBackend['createVault']>[0]) {
    return mindmapsApi.create(input);
  }

  async updateVault(id: string, input: Parameters<VaultBackend['updateVault']>[1]) {
    await mindmapsApi.update(id, input);
  }

  async deleteVault(id: string) {
    await mindmapsApi.delete(id);
  }

  async uploadBlob(id: string, bytes: Uint8Array) {
    await mindmapsApi.uploadBlob(id, bytes);
  }

  downloadBlob(id: string) {
    return mindmapsApi.downloadBlob(id);
  }

  async updateMeta(id: string, update: Parameters<VaultBackend['updateMeta']>[1]) {
    await mindmapsApi.updateMeta(id, update);
  }

  getStorage() {
    return mindmapsApi.getStorage();
  }
}
