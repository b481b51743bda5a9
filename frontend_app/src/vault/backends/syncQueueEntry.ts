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
  /**
   * The master key the payload's sealed texts (title, note) were made under,
   * by its id (never the key). Absent in changes kept by older versions of
   * the app, and when no key was known.
   */
  key_id?: string;
  created_at: number;
  attempts: number;
  /** Why the last send failed, so the user can judge a change that never goes through. */
  last_error?: string;
}

export type NewSyncQueueEntry = Omit<SyncQueueEntry, 'seq'>;

/** The payload fields sealed under the master key; every other field stays good across a password change. */
export const MASTER_SEALED_FIELDS = ['title_encrypted', 'vault_note_encrypted'] as const;

function sealsTexts(entry: Pick<SyncQueueEntry, 'payload'>): boolean {
  const payload = entry.payload as Record<string, unknown> | undefined;
  return MASTER_SEALED_FIELDS.some((field) => typeof payload?.[field] === 'string' && payload[field] !== '');
}

/**
 * Whether a queued change carries texts sealed under a master key the
 * session no longer uses (the password was changed since). Such a change is
 * never sent as it is: the service would keep a title no key opens.
 */
export function sealedUnderOtherKey(entry: SyncQueueEntry, currentKeyId: string | null): boolean {
  return entry.key_id !== undefined && entry.key_id !== currentKeyId && sealsTexts(entry);
}
