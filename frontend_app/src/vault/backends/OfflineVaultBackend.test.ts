import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { OFFLINE_TEXTS } from './messages';
import { OfflineCache } from './OfflineCache';
import { OfflineVaultBackend } from './OfflineVaultBackend';
import type { SyncStatus } from './SyncStatus';
import { FakeVaultService } from './testing/FakeVaultService';

const bytes = (...values: number[]) => new Uint8Array(values);

function setup() {
  const service = new FakeVaultService();
  const cache = new OfflineCache(() => new IDBFactory());
  const env = { online: true, owner: 'ada', clock: 1000, keyId: null as string | null };
  const backend = new OfflineVaultBackend(service.backend(), cache, {
    isOnline: () => env.online,
    owner: () => env.owner,
    now: () => env.clock,
    keyId: async () => env.keyId,
  });
  const statuses: SyncStatus[] = [];
  backend.onStatusChange((s) => statuses.push(s));
  /** One save as the editor does it: the record with the new key material, then the content. */
  const save = async (id: string, dek: string, content: Uint8Array) => {
    await backend.updateVault(id, {
      title_encrypted: `t-${dek}`,
      eph_classical_public: 'eph',
      eph_pq_ciphertext: 'pq',
      wrapped_dek: dek,
    });
    await backend.uploadBlob(id, content);
  };
  return { service, cache, env, backend, statuses, save };
}

/** The service's record must always open its current blob. */
function expectConsistent(service: FakeVaultService, id: string) {
  expect(service.vaults.get(id)!.detail.wrapped_dek).toBe(service.current(id)!.wrapped_dek);
}

describe('offline reads', () => {
  it('answers the last list read online, and the offline text without one', async () => {
    const { service, env, backend } = setup();
    env.online = false;
    await expect(backend.listVaults()).rejects.toThrow(OFFLINE_TEXTS.listUnavailable);
    await expect(backend.getVault('v1')).rejects.toThrow(OFFLINE_TEXTS.vaultUnavailable);
    await expect(backend.downloadBlob('v1')).rejects.toThrow(OFFLINE_TEXTS.blobNotCached);
    await expect(
      backend.createVault({
        title_encrypted: 't',
        eph_classical_public: 'e',
        eph_pq_ciphertext: 'p',
        wrapped_dek: 'w',
      }),
    ).rejects.toThrow(OFFLINE_TEXTS.createNeedsNetwork);
    await expect(backend.deleteVault('v1')).rejects.toThrow(OFFLINE_TEXTS.deleteNeedsNetwork);
    await expect(backend.getStorage()).resolves.toEqual({ vaults: [], total_bytes: 0 });

    service.addVault('v1', 'dek-0', bytes(1));
    env.online = true;
    await backend.listVaults();
    await backend.getVault('v1');
    await backend.downloadBlob('v1');
    env.online = false;
    expect((await backend.listVaults()).map((v) => v.id)).toEqual(['v1']);
    expect(await backend.getVault('v1')).toMatchObject({ id: 'v1', minio_version_id: 'ver-1' });
    expect((await backend.getVault('v1')) as object).not.toHaveProperty('cached_at');
    expect(Array.from(await backend.downloadBlob('v1'))).toEqual([1]);
  });

  it('reopening offline pairs the queued key material with the queued bytes', async () => {
    const { service, env, backend, save, cache } = setup();
    service.addVault('v1', 'dek-0', bytes(1));
    await backend.getVault('v1');
    await backend.downloadBlob('v1');
    env.online = false;
    await save('v1', 'dek-1', bytes(2));
    expect(await backend.getVault('v1')).toMatchObject({ wrapped_dek: 'dek-1', title_encrypted: 't-dek-1' });
    expect(Array.from(await backend.downloadBlob('v1'))).toEqual([2]);
    const queue = await cache.queue('ada');
    expect(queue.map((e) => [e.op, e.base_version_id ?? null])).toEqual([
      ['updateVault', null],
      ['uploadBlob', 'ver-1'],
    ]);
    // back online before the drain: the unsent work is what the editor must see
    env.online = true;
    expect(await backend.getVault('v1')).toMatchObject({ wrapped_dek: 'dek-1' });
    expect(Array.from(await backend.downloadBlob('v1'))).toEqual([2]);
  });
});

describe('drain', () => {
  type Base = 'null' | 'equal' | 'different';
  type Failure = 'none' | 'record' | 'upload' | 'detail';
  const cases: { base: Base; failure: Failure; state: SyncStatus['state']; uploaded: boolean; queued: number }[] = [
    { base: 'null', failure: 'none', state: 'idle', uploaded: true, queued: 0 },
    { base: 'equal', failure: 'none', state: 'idle', uploaded: true, queued: 0 },
    { base: 'different', failure: 'none', state: 'conflict', uploaded: false, queued: 2 },
    { base: 'null', failure: 'upload', state: 'error', uploaded: false, queued: 2 },
    { base: 'equal', failure: 'upload', state: 'error', uploaded: false, queued: 2 },
    { base: 'equal', failure: 'record', state: 'error', uploaded: false, queued: 2 },
    { base: 'equal', failure: 'detail', state: 'error', uploaded: false, queued: 2 },
  ];

  it.each(cases)('base $base, failure $failure -> $state', async ({ base, failure, state, uploaded, queued }) => {
    const { service, env, backend, save, cache, statuses } = setup();
    service.addVault('v1', 'dek-0', bytes(1));
    if (base !== 'null') {
      await backend.getVault('v1');
      await backend.downloadBlob('v1');
    }
    env.online = false;
    await save('v1', 'dek-1', bytes(2));
    if (base === 'different') service.saveElsewhere('v1', 'dek-x', bytes(9));
    const versionBefore = service.current('v1')!.id;

    if (failure === 'record') service.failNext('updateVault');
    if (failure === 'upload') service.failNext('uploadBlob');
    if (failure === 'detail') service.failNext('getVault');
    env.online = true;
    env.clock = 5000;
    await backend.drainSyncQueue();

    expect(statuses.map((s) => s.state)).toContain('syncing');
    expect(backend.status).toMatchObject({ state, pendingCount: queued });
    expect(backend.status.lastSyncedAt).toBe(state === 'idle' ? 5000 : null);
    if (state === 'conflict') expect(backend.status.conflictVaultId).toBe('v1');
    expect(service.current('v1')!.id === versionBefore).toBe(!uploaded);
    // whatever happened, the service's record opens the service's blob
    expectConsistent(service, 'v1');
    const queue = await cache.queue('ada');
    expect(queue).toHaveLength(queued);
    if (state === 'error') expect(queue.every((e) => e.attempts === 1)).toBe(true);
    if (uploaded) {
      expect(Array.from(service.current('v1')!.bytes)).toEqual([2]);
      expect((await cache.getBlob('ada', 'v1'))!.version_id).toBe(service.current('v1')!.id);
    }
  });

  it('a change that keeps failing stays queued in "error" until a retry gets it through', async () => {
    const { service, env, backend, save, cache } = setup();
    service.addVault('v1', 'dek-0', bytes(1));
    env.online = false;
    await save('v1', 'dek-1', bytes(2));
    env.online = true;
    service.failNext('uploadBlob', 4);
    for (let i = 0; i < 4; i++) await backend.drainSyncQueue();
    expect(backend.status).toMatchObject({ state: 'error', pendingCount: 2 });
    expect((await cache.queue('ada')).map((e) => e.attempts)).toEqual([4, 4]);
    await backend.drainSyncQueue();
    expect(backend.status).toMatchObject({ state: 'idle', pendingCount: 0 });
    expect(Array.from(service.current('v1')!.bytes)).toEqual([2]);
    expectConsistent(service, 'v1');
  });

  it('several offline saves of one vault send only the newest pair', async () => {
    const { service, env, backend, save, cache } = setup();
    service.addVault('v1', 'dek-0', bytes(1));
    await backend.getVault('v1');
    await backend.downloadBlob('v1');
    env.online = false;
    await save('v1', 'dek-1', bytes(2));
    await backend.updateMeta('v1', { vault_color: '#ff0000' });
    await save('v1', 'dek-2', bytes(3));
    expect((await cache.queue('ada')).map((e) => e.op)).toEqual(['updateMeta', 'updateVault', 'uploadBlob']);
    env.online = true;
    await backend.drainSyncQueue();
    const vault = service.vaults.get('v1')!;
    expect(vault.versions).toHaveLength(2);
    expect(vault.detail).toMatchObject({ wrapped_dek: 'dek-2', vault_color: '#ff0000' });
    expect(Array.from(service.current('v1')!.bytes)).toEqual([3]);
    expectConsistent(service, 'v1');
  });

  it('only one drain runs at a time', async () => {
    const { service, env, backend, save } = setup();
    service.addVault('v1', 'dek-0', bytes(1));
    env.online = false;
    await save('v1', 'dek-1', bytes(2));
    env.online = true;
    await Promise.all([backend.drainSyncQueue(), backend.drainSyncQueue()]);
    expect(service.calls.filter((c) => c === 'uploadBlob')).toHaveLength(1);
  });
});

describe('an offline save whose bytes cannot be kept', () => {
  it('fails loudly and withdraws its record update, leaving the earlier pair intact', async () => {
    const service = new FakeVaultService();
    service.addVault('v1', 'dek-0', bytes(1));
    class FullCache extends OfflineCache {
      full = false;
      override async enqueueSave(...args: Parameters<OfflineCache['enqueueSave']>) {
        if (this.full) throw new Error('QuotaExceededError');
        return super.enqueueSave(...args);
      }
    }
    const cache = new FullCache(() => new IDBFactory());
    const env = { online: true };
    const backend = new OfflineVaultBackend(service.backend(), cache, {
      isOnline: () => env.online,
      owner: () => 'ada',
    });
    const keys = (dek: string) => ({
      title_encrypted: 't',
      eph_classical_public: 'eph',
      eph_pq_ciphertext: 'pq',
      wrapped_dek: dek,
    });
    await backend.getVault('v1');
    env.online = false;

    await backend.updateVault('v1', keys('dek-1'));
    await backend.uploadBlob('v1', bytes(2));
    cache.full = true;
    await backend.updateVault('v1', keys('dek-2'));
    await expect(backend.uploadBlob('v1', bytes(3))).rejects.toThrow(OFFLINE_TEXTS.changeNotKept);
    expect(
      (await cache.queue('ada')).map((e) => [e.op, (e.payload as { wrapped_dek?: string } | undefined)?.wrapped_dek]),
    ).toEqual([
      ['updateVault', 'dek-1'],
      ['uploadBlob', undefined],
    ]);
    // reopened offline, the vault still pairs the kept bytes with their own key
    expect(await backend.getVault('v1')).toMatchObject({ wrapped_dek: 'dek-1' });
    expect(Array.from(await backend.downloadBlob('v1'))).toEqual([2]);

    env.online = true;
    await backend.drainSyncQueue();
    expect(Array.from(service.current('v1')!.bytes)).toEqual([2]);
    expectConsistent(service, 'v1');
  });
});

describe('resolveConflict', () => {
  async function inConflict() {
    const ctx = setup();
    ctx.service.addVault('v1', 'dek-0', bytes(1));
    await ctx.backend.getVault('v1');
    await ctx.backend.downloadBlob('v1');
    ctx.env.online = false;
    await ctx.save('v1', 'dek-1', bytes(2));
    ctx.service.saveElsewhere('v1', 'dek-x', bytes(9));
    ctx.env.online = true;
    await ctx.backend.drainSyncQueue();
    expect(ctx.backend.status.state).toBe('conflict');
    return ctx;
  }

  it('"local" sends the held-back pair without the check', async () => {
    const { service, backend } = await inConflict();
    await backend.resolveConflict('v1', 'local');
    expect(backend.status).toMatchObject({ state: 'idle', pendingCount: 0 });
    expect(Array.from(service.current('v1')!.bytes)).toEqual([2]);
    expectConsistent(service, 'v1');
  });

  it('"server" discards the vault\'s queued changes and its stale local copy', async () => {
    const { service, backend, cache } = await inConflict();
    await backend.resolveConflict('v1', 'server');
    expect(backend.status).toMatchObject({ state: 'idle', pendingCount: 0 });
    expect(await cache.queue('ada')).toEqual([]);
    expect(Array.from(await backend.downloadBlob('v1'))).toEqual([9]);
    expect(service.vaults.get('v1')!.detail.wrapped_dek).toBe('dek-x');
  });
});

describe('online saves', () => {
  it('record the new version and replace older queued saves of the vault', async () => {
    const { service, env, backend, save, cache } = setup();
    service.addVault('v1', 'dek-0', bytes(1));
    env.online = false;
    await save('v1', 'dek-1', bytes(2));
    env.online = true;
    env.clock = 7000;
    await save('v1', 'dek-2', bytes(3));
    expect(await cache.queue('ada')).toEqual([]);
    expect(backend.status).toMatchObject({ pendingCount: 0, lastSyncedAt: 7000 });
    expect((await cache.getBlob('ada', 'v1'))!.version_id).toBe(service.current('v1')!.id);
    await backend.drainSyncQueue();
    expect(Array.from(service.current('v1')!.bytes)).toEqual([3]);
  });
});

/**
 * Every version the service stored must open with the key material it was
 * paired with: `sealedUnder` names the key each content (by its first byte)
 * was sealed under.
 */
function expectEveryVersionOpens(service: FakeVaultService, id: string, sealedUnder: Record<number, string>) {
  for (const version of service.vaults.get(id)!.versions) {
    expect({ content: version.bytes[0], dek: version.wrapped_dek }).toEqual({
      content: version.bytes[0],
      dek: sealedUnder[version.bytes[0]!],
    });
  }
  expectConsistent(service, id);
}

describe('one save reaches the service as a pair', () => {
  it('a save begun offline and finished after reconnecting sends its own key material with its bytes', async () => {
    const { service, env, backend, cache } = setup();
    service.addVault('v1', 'dek-0', bytes(1));
    await backend.getVault('v1');
    await backend.downloadBlob('v1');
    env.online = false;
    await backend.updateVault('v1', {
      title_encrypted: 't',
      eph_classical_public: 'eph',
      eph_pq_ciphertext: 'pq',
      wrapped_dek: 'dek-1',
    });
    env.online = true;
    await backend.uploadBlob('v1', bytes(2));

    expectEveryVersionOpens(service, 'v1', { 1: 'dek-0', 2: 'dek-1' });
    expect(Array.from(service.current('v1')!.bytes)).toEqual([2]);
    expect(await cache.queue('ada')).toEqual([]);
    expect(backend.status.pendingCount).toBe(0);
  });

  it('a save made while the drain sends the same vault waits for it', async () => {
    const { service, env, backend, save } = setup();
    service.addVault('v1', 'dek-0', bytes(1));
    await backend.getVault('v1');
    await backend.downloadBlob('v1');
    env.online = false;
    await save('v1', 'dek-1', bytes(2));
    env.online = true;

    // The drain stops at its first call to the service; a direct save starts meanwhile.
    const gate = service.pauseNext('getVault');
    const draining = backend.drainSyncQueue();
    await gate.reached;
    const saving = save('v1', 'dek-2', bytes(3));
    gate.release();
    await Promise.all([draining, saving]);

    expectEveryVersionOpens(service, 'v1', { 1: 'dek-0', 2: 'dek-1', 3: 'dek-2' });
    expect(Array.from(service.current('v1')!.bytes)).toEqual([3]);
    expect(backend.status).toMatchObject({ pendingCount: 0 });
  });

  it('an online save whose upload fails keeps the pair queued and the service consistent', async () => {
    const { service, backend, save, cache, env } = setup();
    service.addVault('v1', 'dek-0', bytes(1));
    service.failNext('uploadBlob');
    await expect(save('v1', 'dek-1', bytes(2))).rejects.toThrow('Failed to fetch');
    expectEveryVersionOpens(service, 'v1', { 1: 'dek-0' });
    expect((await cache.queue('ada')).map((e) => e.op)).toEqual(['updateVault', 'uploadBlob']);
    expect(backend.status).toMatchObject({ state: 'error', pendingCount: 2 });

    env.clock = 9000;
    await backend.drainSyncQueue();
    expectEveryVersionOpens(service, 'v1', { 1: 'dek-0', 2: 'dek-1' });
    expect(backend.status).toMatchObject({ state: 'idle', pendingCount: 0, lastSyncedAt: 9000 });
  });
});

describe('a change that can never be sent', () => {
  it('is listed with its last failure and goes only when the user discards it', async () => {
    const { service, env, backend, save, cache } = setup();
    service.addVault('v1', 'dek-0', bytes(1));
    service.addVault('v2', 'dek-0', bytes(1));
    await backend.getVault('v1');
    await backend.downloadBlob('v1');
    env.online = false;
    env.clock = 2000;
    await save('v1', 'dek-1', bytes(2));
    await backend.updateMeta('v2', { vault_color: '#00ff00' });
    // deleted on another device before this one reconnects
    service.vaults.delete('v1');
    env.online = true;
    for (let i = 0; i < 2; i++) await backend.drainSyncQueue();

    expect(backend.status).toMatchObject({
      state: 'error',
      pendingCount: 2,
      unsent: [
        { vaultId: 'v1', ops: ['updateVault', 'uploadBlob'], queuedAt: 2000, attempts: 2, lastError: 'no vault v1' },
      ],
    });
    expect(service.vaults.get('v2')!.detail.vault_color).toBe('#00ff00');
    // a save of another vault going through does not hide it
    await save('v2', 'dek-5', bytes(5));
    expect(backend.status).toMatchObject({ state: 'error', pendingCount: 2, unsent: [{ vaultId: 'v1' }] });

    await backend.discardChanges('v1');
    expect(await cache.queue('ada')).toEqual([]);
    expect(await cache.getBlob('ada', 'v1')).toBeNull();
    expect(backend.status).toMatchObject({ state: 'idle', pendingCount: 0 });
  });
});

describe('changes kept offline across a password change made elsewhere', () => {
  /** Offline under the old password: a rename and a save of v1, a colour of v2. */
  async function keptUnderOldPassword() {
    const made = setup();
    const { service, env, backend, save } = made;
    service.addVault('v1', 'dek-0', bytes(1));
    service.addVault('v2', 'dek-0', bytes(1));
    await backend.getVault('v1');
    await backend.downloadBlob('v1');
    env.keyId = 'key-old';
    env.online = false;
    env.clock = 2000;
    await backend.updateMeta('v1', { title_encrypted: 'renamed-old' });
    await save('v1', 'dek-1', bytes(2));
    await backend.updateMeta('v2', { vault_color: '#00ff00' });
    // The password changes on another device; this one signs in again with the new one.
    env.keyId = 'key-new';
    env.online = true;
    return made;
  }

  it('holds every change sealed under the old key, says so, and never reports "idle"', async () => {
    const { service, backend, cache, statuses } = await keptUnderOldPassword();
    const versionBefore = service.current('v1')!.id;
    await backend.drainSyncQueue();

    expect(service.vaults.get('v1')!.detail.title_encrypted).toBe('title-v1');
    expect(service.current('v1')!.id).toBe(versionBefore);
    expectConsistent(service, 'v1');
    // What carries no sealed text goes through.
    expect(service.vaults.get('v2')!.detail.vault_color).toBe('#00ff00');
    expect(backend.status).toMatchObject({
      state: 'error',
      pendingCount: 3,
      unsent: [{ vaultId: 'v1', held: true, lastError: OFFLINE_TEXTS.sealedUnderOldPassword }],
    });
    expect(statuses.filter((s) => s.state === 'idle' && s.lastSyncedAt !== null)).toEqual([]);
    expect((await cache.queue('ada')).map((e) => e.key_id)).toEqual(['key-old', 'key-old', 'key-old']);

    // Opened meanwhile: the service's title, with the key material of the kept bytes.
    expect(await backend.getVault('v1')).toMatchObject({ title_encrypted: 'title-v1', wrapped_dek: 'dek-1' });
    expect(Array.from(await backend.downloadBlob('v1'))).toEqual([2]);

    await backend.discardChanges('v1');
    expect(await cache.queue('ada')).toEqual([]);
    expect(backend.status).toMatchObject({ state: 'idle', pendingCount: 0 });
  });

  it('a save under the new key replaces the held one; the held rename waits for the user', async () => {
    const { service, backend, save } = await keptUnderOldPassword();
    await backend.drainSyncQueue();
    await save('v1', 'dek-2', bytes(3));
    expect(Array.from(service.current('v1')!.bytes)).toEqual([3]);
    expect(service.vaults.get('v1')!.detail.title_encrypted).toBe('t-dek-2');
    expectConsistent(service, 'v1');
    expect(backend.status).toMatchObject({ state: 'error', pendingCount: 1, unsent: [{ vaultId: 'v1', held: true }] });
  });

  it('re-seals with the old key while it is at hand, then sends', async () => {
    const { service, backend, cache } = await keptUnderOldPassword();
    await backend.rekeyQueue({
      fromKeyId: 'key-old',
      toKeyId: 'key-new',
      reseal: async (sealed) => `${sealed}>new`,
    });
    expect(service.vaults.get('v1')!.detail.title_encrypted).toBe('t-dek-1>new');
    expect(Array.from(service.current('v1')!.bytes)).toEqual([2]);
    expectConsistent(service, 'v1');
    expect(await cache.queue('ada')).toEqual([]);
    expect(backend.status).toMatchObject({ state: 'idle', pendingCount: 0 });
    // The rename was queued before the save: the save's title is the newest.
    expect(service.calls.filter((c) => c === 'updateMeta')).toHaveLength(2);
  });

  it('a text the old key does not open stays held', async () => {
    const { service, backend } = await keptUnderOldPassword();
    await backend.rekeyQueue({
      fromKeyId: 'key-older',
      toKeyId: 'key-new',
      reseal: async () => Promise.reject(new Error('Decryption failed')),
    });
    expect(service.vaults.get('v1')!.detail.title_encrypted).toBe('title-v1');
    expect(backend.status).toMatchObject({ state: 'error', pendingCount: 3, unsent: [{ held: true }] });
  });
});

describe('a key change left without its content', () => {
  it('is never sent alone, and is offered for discarding', async () => {
    const { service, backend, cache, env } = setup();
    service.addVault('v1', 'dek-0', bytes(1));
    // as an older version of the app left it: the record half of a save whose bytes were never kept
    await cache.enqueue({
      op: 'updateVault',
      vault_id: 'v1',
      owner: 'ada',
      payload: { title_encrypted: 't', eph_classical_public: 'e', eph_pq_ciphertext: 'p', wrapped_dek: 'dek-1' },
      created_at: 1,
      attempts: 0,
    });
    await backend.drainSyncQueue();
    expect(service.calls).not.toContain('updateVault');
    expectConsistent(service, 'v1');
    expect(backend.status).toMatchObject({
      state: 'error',
      unsent: [{ vaultId: 'v1', ops: ['updateVault'], lastError: OFFLINE_TEXTS.recordWithoutContent }],
    });

    // a later save of the vault replaces it
    env.clock = 3000;
    await backend.updateVault('v1', {
      title_encrypted: 't',
      eph_classical_public: 'e',
      eph_pq_ciphertext: 'p',
      wrapped_dek: 'dek-2',
    });
    await backend.uploadBlob('v1', bytes(2));
    expect(await cache.queue('ada')).toEqual([]);
    expectEveryVersionOpens(service, 'v1', { 1: 'dek-0', 2: 'dek-2' });
    expect(backend.status).toMatchObject({ state: 'idle', pendingCount: 0 });
  });
});

describe('changes queued before they named their account', () => {
  it('belong to the first signed-in user who opens them', async () => {
    const factory = new IDBFactory();
    // the older layout: the same records without `owner`
    const legacy = new OfflineCache(() => factory);
    await legacy.enqueueSave(
      'ada',
      'v1',
      { title_encrypted: 't', eph_classical_public: 'eph', eph_pq_ciphertext: 'pq', wrapped_dek: 'dek-1' },
      bytes(2),
      null,
    );
    await legacy.close();
    await new Promise<void>((resolve, reject) => {
      const open = factory.open('cbn-offline-v1', 1);
      open.onsuccess = () => {
        const db = open.result;
        const tx = db.transaction(['sync_queue', 'vault_blobs'], 'readwrite');
        for (const name of ['sync_queue', 'vault_blobs']) {
          const store = tx.objectStore(name);
          const all = store.getAll();
          all.onsuccess = () => {
            for (const record of all.result as { owner?: string }[]) {
              delete record.owner;
              store.put(record);
            }
          };
        }
        tx.oncomplete = () => {
          db.close();
          resolve();
        };
        tx.onerror = () => reject(tx.error);
      };
      open.onerror = () => reject(open.error);
    });

    const service = new FakeVaultService();
    service.addVault('v1', 'dek-0', bytes(1));
    const cache = new OfflineCache(() => factory);
    const env = { owner: '' };
    const backend = new OfflineVaultBackend(service.backend(), cache, { isOnline: () => true, owner: () => env.owner });
    // nobody signed in yet: nothing is claimed
    expect(await cache.queue('')).toEqual([]);
    env.owner = 'grace';
    await backend.drainSyncQueue();
    expectEveryVersionOpens(service, 'v1', { 1: 'dek-0', 2: 'dek-1' });
    expect(Array.from(service.current('v1')!.bytes)).toEqual([2]);
    expect(backend.status).toMatchObject({ state: 'idle', pendingCount: 0 });
    expect(await cache.queue('bob')).toEqual([]);
  });
});

describe('accounts sharing one browser', () => {
  it("another user neither sees nor sends the first user's cache and queue", async () => {
    const { service, env, backend, save, cache } = setup();
    service.addVault('v1', 'dek-0', bytes(1));
    await backend.listVaults();
    env.online = false;
    await save('v1', 'dek-1', bytes(2));

    env.owner = 'bob';
    await backend.publishCount();
    expect(backend.status.pendingCount).toBe(0);
    await expect(backend.listVaults()).rejects.toThrow(OFFLINE_TEXTS.listUnavailable);
    await expect(backend.downloadBlob('v1')).rejects.toThrow(OFFLINE_TEXTS.blobNotCached);
    env.online = true;
    await backend.drainSyncQueue();
    expect(service.calls).not.toContain('uploadBlob');

    env.owner = 'ada';
    await backend.publishCount();
    expect(backend.status.pendingCount).toBe(2);
    await backend.drainSyncQueue();
    expect(Array.from(service.current('v1')!.bytes)).toEqual([2]);
    expect(await cache.queue('ada')).toEqual([]);
  });
});

describe('status', () => {
  it('publishes the stored queue length on creation and calls a new listener at once', async () => {
    const { service, env, save, cache } = setup();
    service.addVault('v1', 'dek-0', bytes(1));
    env.online = false;
    await save('v1', 'dek-1', bytes(2));
    const again = new OfflineVaultBackend(service.backend(), cache, { isOnline: () => false, owner: () => 'ada' });
    const seen: number[] = [];
    const stop = again.onStatusChange((s) => seen.push(s.pendingCount));
    await expect.poll(() => seen.at(-1)).toBe(2);
    stop();
    await again.updateMeta('v1', { vault_color: '#000' });
    expect(seen.at(-1)).toBe(2);
  });
});
