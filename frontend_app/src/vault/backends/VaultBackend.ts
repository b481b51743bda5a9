import type { StorageSummary, VaultDetail, VaultMetaUpdate, VaultRecord, VaultRecordInput } from '../../api';
import type { LocalStorageSummary } from '../../desktop';

export type VaultCreateInput = VaultRecordInput;
export type VaultUpdateInput = VaultRecordInput;
export type { VaultDetail, VaultMetaUpdate, VaultRecord };

export interface CreatedVaultResult {
  id: string;
  minio_object_key?: string;
  upload_url?: string;
}

/** The service's storage summary, or the local store's (which counts no attachments). */
export type VaultStorage = StorageSummary | LocalStorageSummary;

/**
 * The storage facade pages use for vault records and current content.
 * Everything passing through is already encrypted; backends never decrypt.
 */
export interface VaultBackend {
  listVaults(): Promise<VaultRecord[]>;
  getVault(id: string): Promise<VaultDetail>;
  createVault(input: VaultCreateInput): Promise<CreatedVaultResult>;
  updateVault(id: string, input: VaultUpdateInput): Promise<void>;
  deleteVault(id: string): Promise<void>;
  uploadBlob(id: string, bytes: Uint8Array): Promise<void>;
  downloadBlob(id: string): Promise<Uint8Array>;
  updateMeta(id: string, update: VaultMetaUpdate): Promise<void>;
  getStorage(): Promise<VaultStorage>;
}
