export type {
  CreatedVaultResult,
  VaultBackend,
  VaultCreateInput,
  VaultDetail,
  VaultMetaUpdate,
  VaultRecord,
  VaultStorage,
  VaultUpdateInput,
} from './VaultBackend';
export { ServerVaultBackend } from './ServerVaultBackend';
export { LocalVaultBackend } from './LocalVaultBackend';
export { OfflineVaultBackend, type ConflictChoice, type OfflineVaultBackendOptions } from './OfflineVaultBackend';
export { OfflineCache, OFFLINE_DB_NAME, OFFLINE_DB_VERSION } from './OfflineCache';
export type { SyncOp, SyncQueueEntry } from './syncQueueEntry';
export {
  INITIAL_SYNC_STATUS,
  type SyncState,
  type SyncStatus,
  type SyncStatusListener,
  type UnsentChange,
} from './SyncStatus';
export { OFFLINE_TEXTS } from './messages';
export { getVaultBackend, getOfflineVaultBackend, rekeyOfflineQueue } from './getVaultBackend';
