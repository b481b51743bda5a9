import { useAuthStore } from '../shell';
import { OFFLINE_TEXTS } from './messages';
import { OfflineCache } from './OfflineCache';
import type { ServerVaultBackend } from './ServerVaultBackend';
import type { SyncQueueEntry } from './syncQueueEntry';
import { INITIAL_SYNC_STATUS, type SyncStatus, type SyncStatusListener } from './SyncStatus';
import type {
  VaultBackend,
  VaultCreateInput,
  VaultDetail,
  VaultMetaUpdate,
  VaultStorage,
  VaultUpdateInput,
} from './VaultBackend';

export type ConflictChoice = 'local' | 'server';

export interface OfflineVaultBackendOptions {
  isOnline?: () => boolean;
  /** The signed-in account, whose cache and queue are used. */
  owner?: () => string;
  now?: () => number;
}

const ignore = () => {};

function defaultOnline(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}

function defaultOwner(): string {
  return useAuthStore.getState().username ?? '';
}

/**
 * A vault's queued changes, as the drain sends them. The record update and
 * the blob upload travel as one pair, so the service never holds key
 * material that does not open its current blob.
 */
interface VaultBatch {
  vaultId: string;
  /** Metadata changes, in queue order. */
  metas: SyncQueueEntry[];
  /** The newest record update that belongs to the pair (the one before the blob). */
  record?: SyncQueueEntry;
  blob?: SyncQueueEntry;
  /** Older record updates and uploads the pair replaces; removed once the pair is through. */
  superseded: SyncQueueEntry[];
  /** Where the pair stands among the metadata changes. */
  pairSeq: number;
}

function batchesOf(entries: SyncQueueEntry[]): VaultBatch[] {
  const byVault = new Map<string, SyncQueueEntry[]>();
  for (const entry of entries) {
    const list = byVault.get(entry.vault_id) ?? [];
    list.push(entry);
    byVault.set(entry.vault_id, list);
  }
  const batches: VaultBatch[] = [];
  for (const [vaultId, list] of byVault) {
    const blobs = list.filter((e) => e.op === 'uploadBlob');
    const blob = blobs[blobs.length - 1];
    // A record update queued after the newest blob waits for its own blob (a save in progress).
    const records = list.filter((e) => e.op === 'updateVault' && (!blob || e.seq < blob.seq));
    const record = records[records.length - 1];
    const superseded = [...blobs.slice(0, -1), ...records.slice(0, -1)];
    const pairSeq = Math.min(record?.seq ?? Infinity, blob?.seq ?? Infinity);
    batches.push({ vaultId, metas: list.filter((e) => e.op === 'updateMeta'), record, blob, superseded, pairSeq });
  }
  return batches;
}

/**
 * The vault as this device will leave it: unsent metadata changes, and the
 * key material of an unsent blob (the cached bytes are sealed under it).
 */
function withPending(detail: VaultDetail, batch: VaultBatch): VaultDetail {
  const changes = [...batch.metas];
  if (batch.record && batch.blob) changes.push(batch.record);
  changes.sort((a, b) => a.seq - b.seq);
  return changes.reduce<VaultDetail>((out, entry) => ({ ...out, ...(entry.payload as Partial<VaultDetail>) }), detail);
}

function envelopeOf(detail: VaultDetail): VaultUpdateInput {
  return {
    title_encrypted: detail.title_encrypted,
    eph_classical_public: detail.eph_classical_public,
    eph_pq_ciphertext: detail.eph_pq_ciphertext,
    wrapped_dek: detail.wrapped_dek,
  };
}

/** The service with a browser cache and an offline change queue (the installed app's editor). */
export class OfflineVaultBackend implements VaultBackend {
  private current: SyncStatus = { ...INITIAL_SYNC_STATUS };
  private readonly listeners: SyncStatusListener[] = [];
  private draining = false;
  private readonly isOnline: () => boolean;
  private readonly owner: () => string;
  private readonly now: () => number;

  constructor(
    private readonly server: ServerVaultBackend,
    private readonly cache: OfflineCache = new OfflineCache(),
    options: OfflineVaultBackendOptions = {},
  ) {
    this.isOnline = options.isOnline ?? defaultOnline;
    this.owner = options.owner ?? defaultOwner;
    this.now = options.now ?? Date.now;
    void this.publishCount();
  }

  get status(): SyncStatus {
    return this.current;
  }

  onStatusChange(listener: SyncStatusListener): () => void {
    this.listeners.push(listener);
    listener(this.current);
    return () => {
      const at = this.listeners.indexOf(listener);
      if (at >= 0) this.listeners.splice(at, 1);
    };
  }

  private publish(next: SyncStatus): void {
    this.current = next;
    for (const listener of [...this.listeners]) listener(next);
  }

  /** Re-reads the signed-in account's queue length (at start, and when the account changes). */
  async publishCount(): Promise<void> {
    try {
      const pendingCount = await this.cache.queueCount(this.owner());
      if (pendingCount !== this.current.pendingCount) this.publish({ ...this.current, pendingCount });
    } catch {
      // no database: nothing is queued either
    }
  }

  async listVaults() {
    const owner = this.owner();
    if (this.isOnline()) {
      const items = await this.server.listVaults();
      await this.cache.putList(owner, items).catch(ignore);
      return items;
    }
    const cached = await this.cache.getList(owner).catch(() => null);
    if (!cached) throw new Error(OFFLINE_TEXTS.listUnavailable);
    return cached;
  }

  async getVault(id: string) {
    const owner = this.owner();
    let detail: VaultDetail;
    if (this.isOnline()) {
      detail = await this.server.getVault(id);
      await this.cache.putMeta(owner, detail).catch(ignore);
    } else {
      const cached = await this.cache.getMeta(owner, id).catch(() => null);
      if (!cached) throw new Error(OFFLINE_TEXTS.vaultUnavailable);
      detail = cached;
    }
    return withPending(detail, await this.pendingOf(owner, id));
  }

  async createVault(input: VaultCreateInput) {
    if (!this.isOnline()) throw new Error(OFFLINE_TEXTS.createNeedsNetwork);
    return this.server.createVault(input);
  }

  async deleteVault(id: string) {
    if (!this.isOnline()) throw new Error(OFFLINE_TEXTS.deleteNeedsNetwork);
    await this.server.deleteVault(id);
    await this.cache.removeVault(this.owner(), id).catch(ignore);
  }

  async updateVault(id: string, input: VaultUpdateInput) {
    if (this.isOnline()) return this.server.updateVault(id, input);
    await this.queueRecordChange('updateVault', id, input);
  }

  async updateMeta(id: string, update: VaultMetaUpdate) {
    if (this.isOnline()) return this.server.updateMeta(id, update);
    await this.queueRecordChange('updateMeta', id, update);
  }

  private async queueRecordChange(op: 'updateVault' | 'updateMeta', id: string, payload: VaultUpdateInput | VaultMetaUpdate) {
    const owner = this.owner();
    await this.cache.enqueue({ op, vault_id: id, owner, payload, created_at: this.now(), attempts: 0 });
    await this.publishCount();
  }

  async uploadBlob(id: string, bytes: Uint8Array) {
    const owner = this.owner();
    const base = (await this.cache.getBlob(owner, id).catch(() => null))?.version_id ?? null;
    if (!this.isOnline()) {
      try {
        await this.cache.enqueueBlob(owner, id, bytes, base);
      } catch (error) {
        // The bytes could not be kept, so this save's record update must not be sent alone.
        await this.dropUnpairedRecord(owner, id).catch(ignore);
        throw new Error(`${OFFLINE_TEXTS.changeNotKept}: ${error instanceof Error ? error.message : String(error)}`);
      }
      await this.publishCount();
      return;
    }
    await this.cache.putBlob(owner, id, bytes, base).catch(ignore);
    await this.server.uploadBlob(id, bytes);
    await this.afterUpload(owner, id, bytes);
    // This upload carries the newest content: older queued saves of the vault must not replace it later.
    const pending = await this.pendingOf(owner, id);
    await this.cache
      .removeEntries([pending.record, pending.blob, ...pending.superseded].filter((e) => e !== undefined).map((e) => e.seq))
      .catch(ignore);
    const pendingCount = await this.cache.queueCount(owner).catch(() => this.current.pendingCount);
    this.publish({ ...this.current, pendingCount, lastSyncedAt: this.now() });
  }

  async downloadBlob(id: string) {
    const owner = this.owner();
    if (!this.isOnline()) {
      const cached = await this.cache.getBlob(owner, id).catch(() => null);
      if (!cached) throw new Error(OFFLINE_TEXTS.blobNotCached);
      return cached.buf;
    }
    // Unsent offline work is newer than the service's copy: never overwrite it with a download.
    if ((await this.pendingOf(owner, id)).blob) {
      const cached = await this.cache.getBlob(owner, id).catch(() => null);
      if (cached) return cached.buf;
    }
    const bytes = await this.server.downloadBlob(id);
    const meta = await this.cache.getMeta(owner, id).catch(() => null);
    await this.cache.putBlob(owner, id, bytes, meta?.minio_version_id ?? null).catch(ignore);
    return bytes;
  }

  async getStorage(): Promise<VaultStorage> {
    if (!this.isOnline()) return { vaults: [], total_bytes: 0 };
    return this.server.getStorage();
  }

  private async pendingOf(owner: string, id: string): Promise<VaultBatch> {
    const entries = await this.cache.queue(owner).catch(() => []);
    return batchesOf(entries.filter((e) => e.vault_id === id))[0] ?? { vaultId: id, metas: [], superseded: [], pairSeq: Infinity };
  }

  private async dropUnpairedRecord(owner: string, id: string): Promise<void> {
    const entries = (await this.cache.queue(owner)).filter((e) => e.vault_id === id);
    const lastBlob = entries.filter((e) => e.op === 'uploadBlob').pop();
    const tail = entries.filter((e) => e.op === 'updateVault' && (!lastBlob || e.seq > lastBlob.seq)).pop();
    if (tail) await this.cache.removeEntries([tail.seq]);
  }

  /** Records which service version the uploaded bytes now match. */
  private async afterUpload(owner: string, id: string, bytes: Uint8Array): Promise<void> {
    let version: string | null = null;
    try {
      const detail = await this.server.getVault(id);
      version = detail.minio_version_id;
      await this.cache.putMeta(owner, detail).catch(ignore);
    } catch {
      // The upload went through; without its version the next save simply skips the conflict check.
    }
    await this.cache.putBlob(owner, id, bytes, version).catch(ignore);
  }

  private async countFailure(entries: (SyncQueueEntry | undefined)[]): Promise<void> {
    for (const entry of entries) {
      if (entry) await this.cache.updateEntry({ ...entry, attempts: entry.attempts + 1 }).catch(ignore);
    }
  }

  /**
   * Sends a vault's record update and blob together: the blob's bytes are read
   * before anything goes out, and when the upload fails after the record went
   * through, the record is put back to the key material of the service's blob.
   * Answers whether the pair is through.
   */
  private async sendPair(owner: string, batch: VaultBatch, before: VaultDetail | null): Promise<boolean> {
    const { record, blob } = batch;
    let bytes: Uint8Array | null = null;
    if (blob) {
      bytes = (await this.cache.getBlob(owner, batch.vaultId).catch(() => null))?.buf ?? null;
      if (!bytes) {
        await this.countFailure([record, blob]);
        return false;
      }
    }
    try {
      if (record) await this.server.updateVault(batch.vaultId, record.payload as VaultUpdateInput);
    } catch {
      await this.countFailure([record, blob]);
      return false;
    }
    if (blob && bytes) {
      try {
        await this.server.uploadBlob(batch.vaultId, bytes);
      } catch {
        if (record && before) await this.server.updateVault(batch.vaultId, envelopeOf(before)).catch(ignore);
        await this.countFailure([record, blob]);
        return false;
      }
      await this.afterUpload(owner, batch.vaultId, bytes);
    }
    await this.cache
      .removeEntries([record, blob, ...batch.superseded].filter((e) => e !== undefined).map((e) => e.seq))
      .catch(ignore);
    return true;
  }

  private async sendMeta(entry: SyncQueueEntry): Promise<boolean> {
    try {
      await this.server.updateMeta(entry.vault_id, entry.payload as VaultMetaUpdate);
    } catch {
      await this.countFailure([entry]);
      return false;
    }
    await this.cache.removeEntries([entry.seq]).catch(ignore);
    return true;
  }

  /**
   * Sends one vault's queued changes in queue order. `checkConflict` holds the
   * pair back when the service moved on from the version the change was made on.
   * Answers "conflict", "error" or "ok".
   */
  private async sendBatch(owner: string, batch: VaultBatch, checkConflict: boolean): Promise<'ok' | 'error' | 'conflict'> {
    let failed = false;
    let conflict = false;
    let before: VaultDetail | null = null;
    let pairReady = batch.record !== undefined || batch.blob !== undefined;
    if (batch.blob) {
      try {
        before = await this.server.getVault(batch.vaultId);
      } catch {
        if (checkConflict) {
          await this.countFailure([batch.record, batch.blob]);
          failed = true;
          pairReady = false;
        }
      }
      const base = batch.blob.base_version_id ?? null;
      if (checkConflict && before && base !== null && before.minio_version_id !== null && base !== before.minio_version_id) {
        conflict = true;
        pairReady = false;
      }
    }
    let pairDone = !pairReady;
    for (const meta of batch.metas) {
      if (!pairDone && batch.pairSeq < meta.seq) {
        pairDone = true;
        if (!(await this.sendPair(owner, batch, before))) failed = true;
      }
      if (!(await this.sendMeta(meta))) failed = true;
    }
    if (!pairDone && !(await this.sendPair(owner, batch, before))) failed = true;
    return conflict ? 'conflict' : failed ? 'error' : 'ok';
  }

  /** One pass over the signed-in account's queue. Never throws: the outcome is the status. */
  async drainSyncQueue(): Promise<void> {
    if (!this.isOnline() || this.draining) return;
    const owner = this.owner();
    this.draining = true;
    try {
      let entries: SyncQueueEntry[];
      try {
        entries = await this.cache.queue(owner);
      } catch {
        this.publish({ ...this.current, state: 'error' });
        return;
      }
      if (entries.length === 0) return;
      this.publish({ ...this.current, state: 'syncing', pendingCount: entries.length });
      const conflicts: string[] = [];
      let failed = false;
      for (const batch of batchesOf(entries)) {
        const outcome = await this.sendBatch(owner, batch, true);
        if (outcome === 'conflict') conflicts.push(batch.vaultId);
        if (outcome === 'error') failed = true;
      }
      const pendingCount = await this.cache.queueCount(owner).catch(() => entries.length);
      if (conflicts.length > 0) {
        this.publish({ state: 'conflict', pendingCount, lastSyncedAt: this.current.lastSyncedAt, conflictVaultId: conflicts[0]! });
      } else if (failed && pendingCount > 0) {
        this.publish({ state: 'error', pendingCount, lastSyncedAt: this.current.lastSyncedAt });
      } else {
        this.publish({ state: 'idle', pendingCount, lastSyncedAt: this.now() });
      }
    } finally {
      this.draining = false;
    }
  }

  /** "local" sends the vault's queued changes without the conflict check; "server" discards them. */
  async resolveConflict(vaultId: string, choice: ConflictChoice): Promise<void> {
    const owner = this.owner();
    let failed = false;
    if (choice === 'local') {
      const entries = (await this.cache.queue(owner)).filter((e) => e.vault_id === vaultId);
      for (const batch of batchesOf(entries)) {
        if ((await this.sendBatch(owner, batch, false)) !== 'ok') failed = true;
      }
    } else {
      const entries = (await this.cache.queue(owner)).filter((e) => e.vault_id === vaultId);
      await this.cache.removeEntries(entries.map((e) => e.seq));
      // The cached bytes are the discarded local version: the next open must read the service's.
      await this.cache.removeVault(owner, vaultId).catch(ignore);
    }
    const pendingCount = await this.cache.queueCount(owner).catch(() => this.current.pendingCount);
    if (failed) this.publish({ state: 'error', pendingCount, lastSyncedAt: this.current.lastSyncedAt });
    else this.publish({ state: 'idle', pendingCount, lastSyncedAt: this.now() });
  }
}
