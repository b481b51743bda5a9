export type SyncState = 'idle' | 'syncing' | 'error' | 'conflict';

export interface SyncStatus {
  state: SyncState;
  /** Queued changes of the signed-in account. */
  pendingCount: number;
  /** Milliseconds; null before the first successful sync. */
  lastSyncedAt: number | null;
  /** Only in "conflict": the vault of the first held-back upload. */
  conflictVaultId?: string;
}

export const INITIAL_SYNC_STATUS: SyncStatus = { state: 'idle', pendingCount: 0, lastSyncedAt: null };

export type SyncStatusListener = (status: SyncStatus) => void;
