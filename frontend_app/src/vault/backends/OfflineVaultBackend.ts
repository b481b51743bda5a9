import { errorText } from '../../shared';
import { useAuthStore } from '../../shell';
import { OFFLINE_TEXTS } from './messages';
import { OfflineCache } from './OfflineCache';
import type { ServerVaultBackend } from './ServerVaultBackend';
import { sessionKeyId, type QueueRekey } from './queueKeys';
import { MASTER_SEALED_FIELDS, sealedUnderOtherKey, type SyncQueueEntry } from './syncQueueEntry';
import { INITIAL_SYNC_STATUS, type SyncStatus, type SyncStatusListener, type UnsentChange } from './SyncStatus';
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
  /** The id of the master key the session seals under now; null while none is held. */
  keyId?: () => Promise<string | null>;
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
  /** Record updates without their blob: never sent, shown to the user as unsent. */
  orphans: SyncQueueEntry[];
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
    // A record update travels only with the blob after it. One without (left by an
    // older version of the app, whose save never kept its bytes) opens nothing.
    const records = blob ? list.filter((e) => e.op === 'updateVault' && e.seq < blob.seq) : [];
    const orphans = list.filter((e) => e.op === 'updateVault' && (!blob || e.seq > blob.seq));
    const record = records[records.length - 1];
    const superseded = [...blobs.slice(0, -1), ...records.slice(0, -1)];
    const pairSeq = Math.min(record?.seq ?? Infinity, blob?.seq ?? Infinity);
    batches.push({
      vaultId,
      metas: list.filter((e) => e.op === 'updateMeta'),
      record,
      blob,
      superseded,
      orphans,
      pairSeq,
    });
  }
  return batches;
}

/**
 * The vault as this device will leave it: unsent metadata changes, and the
 * key material of an unsent blob (the cached bytes are sealed under it).
 */
function withPending(detail: VaultDetail, batch: VaultBatch, keyId: string | null): VaultDetail {
  const changes = [...batch.metas];
  if (batch.record && batch.blob) changes.push(batch.record);
  changes.sort((a, b) => a.seq - b.seq);
  return changes.reduce<VaultDetail>((out, entry) => {
    const payload = { ...(entry.payload as Partial<VaultDetail>) };
    // Texts sealed under the password before the last change open with no key
    // the session holds; the service's own stay. The key material still opens the cached bytes.
    if (sealedUnderOtherKey(entry, keyId)) for (const field of MASTER_SEALED_FIELDS) delete payload[field];
    return { ...out, ...payload };
  }, detail);
}

const messageOf = (error: unknown) => errorText(error, String(error));

/** The vaults whose queued changes failed to send, oldest first. */
function unsentOf(entries: SyncQueueEntry[], keyId: string | null): UnsentChange[] {
  const byVault = new Map<string, UnsentChange>();
  for (const entry of entries) {
    let change = byVault.get(entry.vault_id);
    if (!change) {
      change = {
        vaultId: entry.vault_id,
        ops: [],
        queuedAt: entry.created_at,
        attempts: 0,
        lastError: null,
        held: false,
      };
      byVault.set(entry.vault_id, change);
    }
    if (sealedUnderOtherKey(entry, keyId)) change.held = true;
    if (!change.ops.includes(entry.op)) change.ops.push(entry.op);
    change.queuedAt = Math.min(change.queuedAt, entry.created_at);
    if (entry.attempts >= change.attempts) {
      change.attempts = entry.attempts;
      change.lastError = entry.last_error ?? change.lastError;
    }
  }
  for (const change of byVault.values()) if (change.held) change.lastError = OFFLINE_TEXTS.sealedUnderOldPassword;
  return [...byVault.values()].filter((change) => change.attempts > 0 || change.held);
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
  private readonly keyId: () => Promise<string | null>;
  /**
   * The record half of a save whose bytes have not come yet. It leaves only
   * together with them, so the service never pairs a blob with key material
   * that does not open it.
   */
  private readonly openRecords = new Map<string, VaultUpdateInput>();
  /** One chain of writes per vault: the drain and direct saves never interleave. */
  private readonly vaultLocks = new Map<string, Promise<unknown>>();

  constructor(
    private readonly server: ServerVaultBackend,
    private readonly cache: OfflineCache = new OfflineCache(),
    options: OfflineVaultBackendOptions = {},
  ) {
    this.isOnline = options.isOnline ?? defaultOnline;
    this.owner = options.owner ?? defaultOwner;
    this.now = options.now ?? Date.now;
    this.keyId = options.keyId ?? sessionKeyId;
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

  /** Runs `work` once every earlier write of the vault has finished. */
  private withVaultLock<T>(vaultId: string, work: () => Promise<T>): Promise<T> {
    const previous = this.vaultLocks.get(vaultId) ?? Promise.resolve();
    const run = previous.then(work, work);
    const settled = run.catch(ignore);
    this.vaultLocks.set(vaultId, settled);
    void settled.then(() => {
      if (this.vaultLocks.get(vaultId) === settled) this.vaultLocks.delete(vaultId);
    });
    return run;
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
    return withPending(detail, await this.pendingOf(owner, id), await this.keyId());
  }

  async createVault(input: VaultCreateInput) {
    if (!this.isOnline()) throw new Error(OFFLINE_TEXTS.createNeedsNetwork);
    return this.server.createVault(input);
  }

  async deleteVault(id: string) {
    if (!this.isOnline()) throw new Error(OFFLINE_TEXTS.deleteNeedsNetwork);
    await this.withVaultLock(id, () => this.server.deleteVault(id));
    await this.cache.removeVault(this.owner(), id).catch(ignore);
  }

  /**
   * The first half of a save. The key material is held until the save's bytes
   * arrive and then sent, or queued, together with them.
   */
  async updateVault(id: string, input: VaultUpdateInput) {
    this.openRecords.set(id, input);
  }

  async updateMeta(id: string, update: VaultMetaUpdate) {
    if (this.isOnline()) return this.withVaultLock(id, () => this.server.updateMeta(id, update));
    const owner = this.owner();
    const keyId = await this.keyId();
    await this.cache.enqueue({
      op: 'updateMeta',
      vault_id: id,
      owner,
      payload: update,
      ...(keyId ? { key_id: keyId } : {}),
      created_at: this.now(),
      attempts: 0,
    });
    await this.publishCount();
  }

  /**
   * The second half of a save: the bytes, with the record update made for
   * them. The pair is kept in the queue first; online it is then sent at once,
   * record before blob. A pair that cannot be sent stays queued for the drain.
   */
  async uploadBlob(id: string, bytes: Uint8Array) {
    const record = this.openRecords.get(id);
    this.openRecords.delete(id);
    const owner = this.owner();
    const keyId = (await this.keyId()) ?? undefined;
    await this.withVaultLock(id, async () => {
      const base = (await this.cache.getBlob(owner, id).catch(() => null))?.version_id ?? null;
      let kept = true;
      try {
        await this.cache.enqueueSave(owner, id, record, bytes, base, this.now(), keyId);
      } catch (error) {
        if (!this.isOnline()) throw new Error(`${OFFLINE_TEXTS.changeNotKept}: ${messageOf(error)}`);
        kept = false;
      }
      if (!this.isOnline()) {
        await this.publishCount();
        return;
      }
      if (kept) {
        const batch = await this.pendingOf(owner, id);
        const { outcome, error } = await this.sendBatch(owner, batch, false);
        if (outcome !== 'ok') {
          await this.publishSettled(owner, [], true);
          throw error;
        }
      } else {
        // No browser database: the pair goes straight to the service.
        const before = await this.server.getVault(id).catch(() => null);
        const error = await this.pushPair(id, record, bytes, before);
        if (error !== null) throw error;
        await this.afterUpload(owner, id, bytes);
      }
      await this.publishSettled(owner, [], false);
    });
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

  /**
   * Keeps a save in the queue without trying the service (a change that must
   * be kept before the session ends). Fails when the change cannot be kept.
   */
  async keepSave(id: string, record: VaultUpdateInput, bytes: Uint8Array): Promise<void> {
    const owner = this.owner();
    const keyId = (await this.keyId()) ?? undefined;
    await this.withVaultLock(id, async () => {
      const base = (await this.cache.getBlob(owner, id).catch(() => null))?.version_id ?? null;
      try {
        await this.cache.enqueueSave(owner, id, record, bytes, base, this.now(), keyId);
      } catch (error) {
        throw new Error(`${OFFLINE_TEXTS.changeNotKept}: ${messageOf(error)}`);
      }
    });
    await this.publishCount();
  }

  private async pendingOf(owner: string, id: string): Promise<VaultBatch> {
    const entries = await this.cache.queue(owner).catch(() => []);
    return (
      batchesOf(entries.filter((e) => e.vault_id === id))[0] ?? {
        vaultId: id,
        metas: [],
        superseded: [],
        orphans: [],
        pairSeq: Infinity,
      }
    );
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

  private async countFailure(entries: (SyncQueueEntry | undefined)[], error: unknown): Promise<void> {
    for (const entry of entries) {
      if (entry)
        await this.cache
          .updateEntry({ ...entry, attempts: entry.attempts + 1, last_error: messageOf(error) })
          .catch(ignore);
    }
  }

  /**
   * Sends one save to the service: the record's key material, then the bytes
   * it opens. When the upload fails after the record went through, the record
   * is put back to the key material of the service's blob. Answers the
   * failure, or null.
   */
  private async pushPair(
    id: string,
    record: VaultUpdateInput | undefined,
    bytes: Uint8Array | null,
    before: VaultDetail | null,
  ): Promise<unknown> {
    try {
      if (record) await this.server.updateVault(id, record);
    } catch (error) {
      return error;
    }
    if (bytes) {
      try {
        await this.server.uploadBlob(id, bytes);
      } catch (error) {
        if (record && before) await this.server.updateVault(id, envelopeOf(before)).catch(ignore);
        return error;
      }
    }
    return null;
  }

  /** Sends a queued pair; answers the failure, or null once the pair is through and off the queue. */
  private async sendPair(owner: string, batch: VaultBatch, before: VaultDetail | null): Promise<unknown> {
    const { record, blob } = batch;
    let bytes: Uint8Array | null = null;
    if (blob) {
      // The bytes are read before anything goes out: a record must never leave without them.
      bytes = (await this.cache.getBlob(owner, batch.vaultId).catch(() => null))?.buf ?? null;
      if (!bytes) {
        const missing = new Error(OFFLINE_TEXTS.blobCacheMissing);
        await this.countFailure([record, blob], missing);
        return missing;
      }
    }
    const error = await this.pushPair(batch.vaultId, record?.payload as VaultUpdateInput | undefined, bytes, before);
    if (error !== null) {
      await this.countFailure([record, blob], error);
      return error;
    }
    if (bytes) await this.afterUpload(owner, batch.vaultId, bytes);
    await this.cache
      .removeEntries([record, blob, ...batch.superseded].filter((e) => e !== undefined).map((e) => e.seq))
      .catch(ignore);
    return null;
  }

  private async sendMeta(entry: SyncQueueEntry): Promise<unknown> {
    try {
      await this.server.updateMeta(entry.vault_id, entry.payload as VaultMetaUpdate);
    } catch (error) {
      await this.countFailure([entry], error);
      return error;
    }
    await this.cache.removeEntries([entry.seq]).catch(ignore);
    return null;
  }

  /**
   * Sends one vault's queued changes in queue order; the caller holds the
   * vault's lock. `checkConflict` holds the pair back when the service moved
   * on from the version the change was made on. Answers the outcome and the
   * first failure.
   */
  private async sendBatch(
    owner: string,
    batch: VaultBatch,
    checkConflict: boolean,
  ): Promise<{ outcome: 'ok' | 'error' | 'conflict'; error: unknown }> {
    let failure: unknown = null;
    let failed = false;
    const fail = (error: unknown) => {
      if (!failed) failure = error;
      failed = true;
    };
    let conflict = false;
    let before: VaultDetail | null = null;
    let pairReady = batch.record !== undefined || batch.blob !== undefined;
    // Changes sealed under the password before the last change are not sent;
    // they wait, listed as held, until re-sealed or discarded by the user.
    const keyId = await this.keyId();
    const held = [batch.record, ...batch.metas].filter(
      (e): e is SyncQueueEntry => e !== undefined && sealedUnderOtherKey(e, keyId),
    );
    if (batch.record && held.includes(batch.record)) pairReady = false;
    if (batch.blob && pairReady) {
      try {
        before = await this.server.getVault(batch.vaultId);
      } catch (error) {
        // Without the service's current key material a failed upload could not be rolled back.
        await this.countFailure([batch.record, batch.blob], error);
        fail(error);
        pairReady = false;
      }
      const base = batch.blob.base_version_id ?? null;
      if (
        checkConflict &&
        before &&
        base !== null &&
        before.minio_version_id !== null &&
        base !== before.minio_version_id
      ) {
        conflict = true;
        pairReady = false;
      }
    }
    if (batch.orphans.length > 0) {
      const orphaned = new Error(OFFLINE_TEXTS.recordWithoutContent);
      await this.countFailure(batch.orphans, orphaned);
      fail(orphaned);
    }
    let pairDone = !pairReady;
    for (const meta of batch.metas) {
      if (!pairDone && batch.pairSeq < meta.seq) {
        pairDone = true;
        const error = await this.sendPair(owner, batch, before);
        if (error !== null) fail(error);
      }
      if (held.includes(meta)) continue;
      const error = await this.sendMeta(meta);
      if (error !== null) fail(error);
    }
    if (!pairDone) {
      const error = await this.sendPair(owner, batch, before);
      if (error !== null) fail(error);
    }
    return { outcome: conflict ? 'conflict' : failed ? 'error' : 'ok', error: failure };
  }

  /** Sends one vault's queued changes under its lock, read afresh: a direct save may have replaced them. */
  private sendVault(owner: string, vaultId: string, checkConflict: boolean) {
    return this.withVaultLock(vaultId, async () => {
      const entries = (await this.cache.queue(owner)).filter((e) => e.vault_id === vaultId);
      const batch = batchesOf(entries)[0];
      if (!batch) return { outcome: 'ok' as const, error: null };
      return this.sendBatch(owner, batch, checkConflict);
    });
  }

  /** Publishes where the queue stands after sending. */
  private async publishSettled(owner: string, conflicts: string[], failed: boolean): Promise<void> {
    let entries: SyncQueueEntry[] | null = null;
    try {
      entries = await this.cache.queue(owner);
    } catch {
      // the count stays as it was
    }
    const pendingCount = entries?.length ?? this.current.pendingCount;
    const lastSyncedAt = this.current.lastSyncedAt;
    const unsent = unsentOf(entries ?? [], await this.keyId());
    if (conflicts.length > 0) {
      this.publish({ state: 'conflict', pendingCount, lastSyncedAt, conflictVaultId: conflicts[0]! });
    } else if (failed && pendingCount > 0) {
      this.publish({ state: 'error', pendingCount, lastSyncedAt, unsent });
    } else if ((this.current.state === 'error' || unsent.some((c) => c.held)) && unsent.length > 0) {
      // A direct save went through; other vaults' changes still fail or wait for the user.
      this.publish({ state: 'error', pendingCount, lastSyncedAt: this.now(), unsent });
    } else if (this.current.state === 'conflict' && entries?.some((e) => e.vault_id === this.current.conflictVaultId)) {
      // A save of another vault went through; the held-back one still waits for the user.
      this.publish({ ...this.current, pendingCount, lastSyncedAt: this.now() });
    } else {
      this.publish({ state: 'idle', pendingCount, lastSyncedAt: this.now() });
    }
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
      this.publish({ state: 'syncing', pendingCount: entries.length, lastSyncedAt: this.current.lastSyncedAt });
      const conflicts: string[] = [];
      let failed = false;
      for (const vaultId of new Set(entries.map((e) => e.vault_id))) {
        let outcome: 'ok' | 'error' | 'conflict';
        try {
          ({ outcome } = await this.sendVault(owner, vaultId, true));
        } catch {
          outcome = 'error';
        }
        if (outcome === 'conflict') conflicts.push(vaultId);
        if (outcome === 'error') failed = true;
      }
      await this.publishSettled(owner, conflicts, failed);
    } finally {
      this.draining = false;
    }
  }

  /** "local" sends the vault's queued changes without the conflict check; "server" discards them. */
  async resolveConflict(vaultId: string, choice: ConflictChoice): Promise<void> {
    const owner = this.owner();
    let failed = false;
    if (choice === 'local') {
      failed = (await this.sendVault(owner, vaultId, false)).outcome !== 'ok';
    } else {
      await this.discardChanges(vaultId);
      return;
    }
    await this.publishSettled(owner, [], failed);
  }

  /**
   * Removes every queued change of the vault, at the user's explicit word (a
   * conflict settled for the service's copy, or a change that cannot go
   * through). The cached bytes are that discarded version: the next open
   * reads the service's.
   */
  async discardChanges(vaultId: string): Promise<void> {
    const owner = this.owner();
    await this.withVaultLock(vaultId, async () => {
      const entries = (await this.cache.queue(owner)).filter((e) => e.vault_id === vaultId);
      await this.cache.removeEntries(entries.map((e) => e.seq));
      await this.cache.removeVault(owner, vaultId).catch(ignore);
    });
    const remaining = await this.cache.queue(owner).catch(() => null);
    const unsent = unsentOf(remaining ?? [], await this.keyId());
    const pendingCount = remaining?.length ?? this.current.pendingCount;
    if ((this.current.state === 'error' || unsent.some((c) => c.held)) && unsent.length > 0) {
      this.publish({ state: 'error', pendingCount, lastSyncedAt: this.current.lastSyncedAt, unsent });
    } else this.publish({ state: 'idle', pendingCount, lastSyncedAt: this.now() });
  }

  /**
   * Moves the queued changes sealed under one master key to the next (a
   * password change made on this device, while the old key is at hand), then
   * sends them. A text that does not open stays as it was, and held.
   */
  async rekeyQueue(rekey: QueueRekey): Promise<void> {
    const owner = this.owner();
    const entries = await this.cache.queue(owner).catch(() => [] as SyncQueueEntry[]);
    for (const vaultId of new Set(entries.map((e) => e.vault_id))) {
      await this.withVaultLock(vaultId, async () => {
        const mine = (await this.cache.queue(owner)).filter(
          (e) => e.vault_id === vaultId && e.key_id === rekey.fromKeyId,
        );
        for (const entry of mine) {
          const payload = { ...(entry.payload as Record<string, unknown>) };
          try {
            for (const field of MASTER_SEALED_FIELDS) {
              const sealed = payload[field];
              if (typeof sealed === 'string' && sealed !== '') payload[field] = await rekey.reseal(sealed);
            }
          } catch {
            continue;
          }
          await this.cache.updateEntry({
            ...entry,
            payload: payload as SyncQueueEntry['payload'],
            key_id: rekey.toKeyId,
          });
        }
      }).catch(ignore);
    }
    await this.drainSyncQueue();
  }
}
