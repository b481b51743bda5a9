import { OFFLINE_TEXTS } from './messages';
import type { NewSyncQueueEntry, SyncQueueEntry } from './syncQueueEntry';
import type { VaultDetail, VaultRecord, VaultUpdateInput } from './VaultBackend';

export const OFFLINE_DB_NAME = 'cbn-offline-v1';
export const OFFLINE_DB_VERSION = 1;

const LIST = 'vault_list';
const META = 'vault_meta';
const BLOBS = 'vault_blobs';
const QUEUE = 'sync_queue';
const LIST_KEY = 'list';

// Every cached record names the account it belongs to: a second user of the
// same browser must neither see another's cache nor send another's changes.
interface ListRecord {
  items: VaultRecord[];
  cached_at: number;
  owner: string;
}

type MetaRecord = VaultDetail & { cached_at: number; owner: string };

interface BlobRecord {
  id: string;
  buf: Uint8Array;
  version_id: string | null;
  cached_at: number;
  owner: string;
}

export interface CachedBlob {
  buf: Uint8Array;
  version_id: string | null;
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('IndexedDB request failed'));
  });
}

function done(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('IndexedDB transaction failed'));
    tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction aborted'));
  });
}

function openDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = factory.open(OFFLINE_DB_NAME, OFFLINE_DB_VERSION);
    req.onupgradeneeded = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(LIST)) db.createObjectStore(LIST);
      if (!db.objectStoreNames.contains(META)) db.createObjectStore(META, { keyPath: 'id' });
      if (!db.objectStoreNames.contains(BLOBS)) db.createObjectStore(BLOBS, { keyPath: 'id' });
      if (!db.objectStoreNames.contains(QUEUE)) {
        const queue = db.createObjectStore(QUEUE, { keyPath: 'seq', autoIncrement: true });
        queue.createIndex('by_created', 'created_at');
      }
    };
    req.onsuccess = () => {
      const db = req.result;
      // Let a newer version of the app take over instead of blocking it.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    req.onerror = () => reject(req.error ?? new Error('IndexedDB could not be opened'));
    req.onblocked = () => reject(new Error(OFFLINE_TEXTS.databaseBlocked));
  });
}

function stripMeta(record: MetaRecord): VaultDetail {
  const { cached_at: _cachedAt, owner: _owner, ...detail } = record;
  return detail;
}

/** The browser-side cache of vault lists, details and blobs, and the change queue. */
export class OfflineCache {
  private opening: Promise<IDBDatabase> | null = null;
  private claiming: Promise<void> | null = null;

  constructor(private readonly factory: () => IDBFactory = () => indexedDB) {}

  /** Opened once, on first use; concurrent first uses share the opening, a failed one is retried later. */
  private db(): Promise<IDBDatabase> {
    if (!this.opening) {
      this.opening = openDatabase(this.factory()).catch((error: unknown) => {
        this.opening = null;
        throw error;
      });
    }
    return this.opening;
  }

  async close(): Promise<void> {
    const opening = this.opening;
    this.opening = null;
    if (opening) (await opening.catch(() => null))?.close();
  }

  /**
   * Records written before they named their account belong to the first
   * signed-in user who opens them: they are given that owner once, so their
   * queued changes are sent instead of waiting forever.
   */
  private claimOwnerless(owner: string): Promise<void> {
    if (!owner) return Promise.resolve();
    this.claiming ??= this.writeOwner(owner).catch(() => {
      // try again on the next read
      this.claiming = null;
    });
    return this.claiming;
  }

  private async writeOwner(owner: string): Promise<void> {
    const tx = await this.tx([LIST, META, BLOBS, QUEUE], 'readwrite');
    const list = tx.objectStore(LIST);
    const listed = (await request(list.get(LIST_KEY))) as Partial<ListRecord> | undefined;
    if (listed && typeof listed.owner !== 'string') list.put({ ...listed, owner }, LIST_KEY);
    for (const name of [META, BLOBS, QUEUE]) {
      const store = tx.objectStore(name);
      for (const record of (await request(store.getAll())) as { owner?: unknown }[]) {
        if (typeof record.owner !== 'string') store.put({ ...record, owner });
      }
    }
    await done(tx);
  }

  private async tx(stores: string | string[], mode: IDBTransactionMode): Promise<IDBTransaction> {
    return (await this.db()).transaction(stores, mode);
  }

  async getList(owner: string): Promise<VaultRecord[] | null> {
    await this.claimOwnerless(owner);
    const tx = await this.tx(LIST, 'readonly');
    const record = (await request(tx.objectStore(LIST).get(LIST_KEY))) as ListRecord | undefined;
    return record && record.owner === owner ? record.items : null;
  }

  async putList(owner: string, items: VaultRecord[]): Promise<void> {
    const tx = await this.tx(LIST, 'readwrite');
    tx.objectStore(LIST).put({ items, cached_at: Date.now(), owner } satisfies ListRecord, LIST_KEY);
    await done(tx);
  }

  async getMeta(owner: string, id: string): Promise<VaultDetail | null> {
    await this.claimOwnerless(owner);
    const tx = await this.tx(META, 'readonly');
    const record = (await request(tx.objectStore(META).get(id))) as MetaRecord | undefined;
    return record && record.owner === owner ? stripMeta(record) : null;
  }

  async putMeta(owner: string, detail: VaultDetail): Promise<void> {
    const tx = await this.tx(META, 'readwrite');
    tx.objectStore(META).put({ ...detail, id: detail.id, cached_at: Date.now(), owner } satisfies MetaRecord);
    await done(tx);
  }

  async getBlob(owner: string, id: string): Promise<CachedBlob | null> {
    await this.claimOwnerless(owner);
    const tx = await this.tx(BLOBS, 'readonly');
    const record = (await request(tx.objectStore(BLOBS).get(id))) as BlobRecord | undefined;
    if (!record || record.owner !== owner) return null;
    return { buf: new Uint8Array(record.buf), version_id: record.version_id };
  }

  async putBlob(owner: string, id: string, buf: Uint8Array, versionId: string | null): Promise<void> {
    const tx = await this.tx(BLOBS, 'readwrite');
    tx.objectStore(BLOBS).put({ id, buf, version_id: versionId, cached_at: Date.now(), owner } satisfies BlobRecord);
    await done(tx);
  }

  async removeVault(owner: string, id: string): Promise<void> {
    const tx = await this.tx([META, BLOBS], 'readwrite');
    for (const name of [META, BLOBS]) {
      const store = tx.objectStore(name);
      const existing = (await request(store.get(id))) as { owner?: string } | undefined;
      if (existing && existing.owner === owner) store.delete(id);
    }
    await done(tx);
  }

  async queue(owner: string): Promise<SyncQueueEntry[]> {
    await this.claimOwnerless(owner);
    const tx = await this.tx(QUEUE, 'readonly');
    const all = (await request(tx.objectStore(QUEUE).getAll())) as SyncQueueEntry[];
    return all.filter((entry) => entry.owner === owner).sort((a, b) => a.seq - b.seq);
  }

  async queueCount(owner: string): Promise<number> {
    return (await this.queue(owner)).length;
  }

  async enqueue(entry: NewSyncQueueEntry): Promise<void> {
    const tx = await this.tx(QUEUE, 'readwrite');
    tx.objectStore(QUEUE).add(entry);
    await done(tx);
  }

  /**
   * Keeps one save of a vault: its record update (the key material) and its
   * bytes, queued as a pair in one transaction, so the queue never holds a
   * record without the blob it opens. A vault keeps one pending pair: older
   * record updates and uploads of the vault are superseded. Without a record
   * the newest queued one stays the blob's pair.
   */
  async enqueueSave(
    owner: string,
    vaultId: string,
    record: VaultUpdateInput | undefined,
    buf: Uint8Array,
    baseVersionId: string | null,
    createdAt: number = Date.now(),
    keyId?: string,
  ): Promise<void> {
    await this.claimOwnerless(owner);
    const tx = await this.tx([QUEUE, BLOBS], 'readwrite');
    const queue = tx.objectStore(QUEUE);
    const mine = ((await request(queue.getAll())) as SyncQueueEntry[])
      .filter((e) => e.owner === owner && e.vault_id === vaultId)
      .sort((a, b) => a.seq - b.seq);
    const records = mine.filter((e) => e.op === 'updateVault');
    const kept = record ? undefined : records[records.length - 1];
    for (const entry of mine) {
      if (entry.op === 'uploadBlob' || (entry.op === 'updateVault' && entry !== kept)) queue.delete(entry.seq);
    }
    tx.objectStore(BLOBS).put({
      id: vaultId,
      buf,
      version_id: baseVersionId,
      cached_at: Date.now(),
      owner,
    } satisfies BlobRecord);
    if (record) {
      queue.add({
        op: 'updateVault',
        vault_id: vaultId,
        owner,
        payload: record,
        ...(keyId ? { key_id: keyId } : {}),
        created_at: createdAt,
        attempts: 0,
      } satisfies NewSyncQueueEntry);
    }
    queue.add({
      op: 'uploadBlob',
      vault_id: vaultId,
      owner,
      base_version_id: baseVersionId,
      ...(keyId ? { key_id: keyId } : {}),
      created_at: createdAt,
      attempts: 0,
    } satisfies NewSyncQueueEntry);
    await done(tx);
  }

  async updateEntry(entry: SyncQueueEntry): Promise<void> {
    const tx = await this.tx(QUEUE, 'readwrite');
    tx.objectStore(QUEUE).put(entry);
    await done(tx);
  }

  async removeEntries(seqs: readonly number[]): Promise<void> {
    if (seqs.length === 0) return;
    const tx = await this.tx(QUEUE, 'readwrite');
    const store = tx.objectStore(QUEUE);
    for (const seq of seqs) store.delete(seq);
    await done(tx);
  }
}
