import type { VaultMetaUpdate, VaultUpdateInput } from './VaultBackend';

export type SyncOp = 'updateVault' | 'uploadBlob' | 'updateMeta';

/** One queued change, in the offline database's "sync_queue" store. */
export interface SyncQueueEntry {
  seq: number;
  op: SyncOp;
  vault_id: string;
  /** The account that made the change; only its own session sends it. */
  owner: string;
  payload?: VaultUpdateInput | VaultMetaUpdate;
  /** "uploadBlob" only: the service version the cached blob matched when the change was saved. */
  base_version_id?: string | null;
  created_at: number;
  attempts: number;
  /** Why the last send failed, so the user can judge a change that never goes through. */
  last_error?: string;
}

export type NewSyncQueueEntry = Omit<SyncQueueEntry, 'seq'>;
