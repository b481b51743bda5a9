import type { SyncOp } from './syncQueueEntry';

export type SyncState = 'idle' | 'syncing' | 'error' | 'conflict';

export interface SyncStatus {
  state: SyncState;
  /** Queued changes of the signed-in account. */
  pendingCount: number;
  /** Milliseconds; null before the first successful sync. */
  lastSyncedAt: number | null;
  /** Only in "conflict": the vault of the first held-back upload. */
  conflictVaultId?: string;
  /** Only in "error": the vaults whose queued changes failed, oldest first. */
  unsent?: UnsentChange[];
}

/** One vault's queued changes that did not go through, as the user sees them before discarding. */
export interface UnsentChange {
  vaultId: string;
  /** The queued operations, in queue order, each once. */
  ops: SyncOp[];
  /** When the oldest of them was queued, in milliseconds. */
  queuedAt: number;
  /** Failed sends of the most tried one. */
  attempts: number;
  /** The answer to the last failed send. */
  lastError: string | null;
  /** Sealed under the password before the last change: held until re-sealed, or discarded by the user. */
  held: boolean;
}

export const INITIAL_SYNC_STATUS: SyncStatus = { state: 'idle', pendingCount: 0, lastSyncedAt: null };

export type SyncStatusListener = (status: SyncStatus) => void;
