import { describe, expect, it } from 'vitest';
import type { AccountSettings } from '../../api';
import {
  base64ToBytes,
  bytesToBase64,
  bytesToText,
  deriveLobbyMetaKey,
  openSealed,
  randomBytes,
  sealBytes,
  textToBytes,
} from '../../crypto';
import { createLobbyMetaStore, type LobbyMetaDeps } from './LobbyMetaStore';
import { LOBBY_META_KEY_PREFIX } from './lobbyMeta';

class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A fake account-settings service whose answers the test releases one by one. */
function settingsService() {
  const patches: { body: Partial<AccountSettings>; answer: ReturnType<typeof deferred<unknown>> }[] = [];
  const reads: ReturnType<typeof deferred<AccountSettings>>[] = [];
  const deps: Pick<LobbyMetaDeps, 'getSettings' | 'updateSettings'> = {
    getSettings: () => {
      const d = deferred<AccountSettings>();
      reads.push(d);
      return d.promise;
    },
    updateSettings: (body) => {
      const answer = deferred<unknown>();
      patches.push({ body, answer });
      return answer.promise;
    },
  };
  return { deps, patches, reads };
}

const names = (json: unknown) => (JSON.parse(json as string) as { name: string }[]).map((l) => l.name);

async function sealedRecord(masterKey: Uint8Array, record: unknown): Promise<string> {
  const key = await deriveLobbyMetaKey(masterKey);
  return bytesToBase64(await sealBytes(key, textToBytes(JSON.stringify(record))));
}

async function openRecord(masterKey: Uint8Array, text: string): Promise<Record<string, unknown>> {
  const key = await deriveLobbyMetaKey(masterKey);
  return JSON.parse(bytesToText(await openSealed(key, base64ToBytes(text)))) as Record<string, unknown>;
}

/** Lets every queued promise continuation run. */
const settle = () => new Promise<void>((resolve) => queueMicrotask(resolve)).then(() => Promise.resolve());

describe('LobbyMetaStore against the account settings', () => {
  it('writes in the order of the changes, even when an earlier write answers last', async () => {
    const service = settingsService();
    const meta = createLobbyMetaStore({ storage: () => null, ...service.deps });
    const hydrated = meta.hydrateServer();
    service.reads[0]?.resolve({ user_labels_json: '[]' });
    await hydrated;

    meta.addUserLabel('Work', '#ff0000');
    meta.addUserLabel('home', '');
    await settle();
    // The chain holds the second write back until the first has answered.
    expect(service.patches).toHaveLength(1);
    expect(names(service.patches[0]?.body.user_labels_json)).toEqual(['work']);
    service.patches[0]?.answer.resolve(undefined);
    await settle();
    await settle();
    expect(service.patches).toHaveLength(2);
    expect(names(service.patches[1]?.body.user_labels_json)).toEqual(['work', 'home']);
    service.patches[1]?.answer.resolve(undefined);
    await meta.flush();
    expect(meta.store.getState().writeError).toBeNull();
  });

  it('reports a failed write, keeps the change, and lets the next write go out', async () => {
    const service = settingsService();
    const meta = createLobbyMetaStore({ storage: () => null, ...service.deps });
    const hydrated = meta.hydrateServer();
    service.reads[0]?.resolve({ user_labels_json: '[{"name":"a","color":"#111111"}]' });
    await hydrated;

    meta.updateUserLabelColor('a', '#222222');
    meta.addUserLabel('b', '#333333');
    await settle();
    service.patches[0]?.answer.reject(new Error('Service unavailable'));
    await settle();
    await settle();
    expect(meta.store.getState().writeError).toBe('Service unavailable');
    expect(meta.store.getState().userLabels[0]?.color).toBe('#222222');
    service.patches[1]?.answer.resolve(undefined);
    await meta.flush();
    expect(meta.store.getState().writeError).toBeNull();
  });

  it('a failed read leaves the store unhydrated; changes made meanwhile are merged in once a read succeeds', async () => {
    const service = settingsService();
    const meta = createLobbyMetaStore({ storage: () => null, ...service.deps });
    const first = meta.hydrateServer();
    service.reads[0]?.reject(new Error('offline'));
    await first;
    expect(meta.store.getState()).toMatchObject({ source: 'none', hydrationError: 'offline' });

    meta.addUserLabel('draft', '#123456');
    expect(service.patches).toHaveLength(0);

    const second = meta.hydrateServer();
    service.reads[1]?.resolve({ user_labels_json: '[{"name":"kept","color":"#abcdef"}]' });
    await settle();
    await settle();
    service.patches[0]?.answer.resolve(undefined);
    await second;
    expect(meta.store.getState().userLabels.map((l) => l.name)).toEqual(['kept', 'draft']);
    expect(names(service.patches[0]?.body.user_labels_json)).toEqual(['kept', 'draft']);
  });

  it('one hydration at a time; an unreadable label text counts as an empty library', async () => {
    const service = settingsService();
    const meta = createLobbyMetaStore({ storage: () => null, ...service.deps });
    const a = meta.hydrateServer();
    const b = meta.hydrateServer();
    expect(service.reads).toHaveLength(1);
    service.reads[0]?.resolve({ user_labels_json: 'not json' });
    await Promise.all([a, b]);
    expect(meta.store.getState()).toMatchObject({ source: 'server', userLabels: [] });
  });

  it('migrates the legacy plain library into the account before removing it', async () => {
    const service = settingsService();
    const storage = new MemoryStorage();
    storage.setItem('user-labels', JSON.stringify([{ name: 'Old', color: '#010203' }, { name: 'shared' }]));
    storage.setItem('vault-color-v1', '#445566');
    const meta = createLobbyMetaStore({ storage: () => storage, ...service.deps });
    const hydrated = meta.hydrateServer();
    service.reads[0]?.resolve({ user_labels_json: '[{"name":"shared","color":"#0000ff"}]' });
    await settle();
    await settle();
    expect(storage.getItem('user-labels')).not.toBeNull();
    service.patches[0]?.answer.resolve(undefined);
    await hydrated;
    expect(names(service.patches[0]?.body.user_labels_json)).toEqual(['shared', 'old']);
    expect(meta.store.getState().userLabels[0]).toEqual({ name: 'shared', color: '#0000ff' });
    expect(storage.getItem('user-labels')).toBeNull();
    // Outside local mode the per-vault keys are not this store's business.
    expect(storage.getItem('vault-color-v1')).toBe('#445566');
  });
});

describe('LobbyMetaStore sealed in browser storage', () => {
  const service = () => settingsService().deps;

  it('round-trips labels, vault colours and labels through the sealed record', async () => {
    const storage = new MemoryStorage();
    const masterKey = randomBytes(32);
    const meta = createLobbyMetaStore({ storage: () => storage, ...service() });
    await meta.hydrateEncrypted(masterKey, 'ann');
    meta.addUserLabel('Work', '#AA0000');
    meta.setVaultColor('v1', '#ABCDEF');
    meta.setVaultLabels('v1', [' Home ', 'home', '__board__']);
    await meta.flush();
    const stored = storage.getItem(`${LOBBY_META_KEY_PREFIX}ann`) as string;
    expect(stored).not.toContain('work');
    expect(await openRecord(masterKey, stored)).toMatchObject({
      version: 1,
      userLabels: [{ name: 'work', color: '#aa0000' }],
      vaults: { v1: { color: '#ABCDEF', labels: ['home', '__board__'] } },
    });

    const again = createLobbyMetaStore({ storage: () => storage, ...service() });
    await again.hydrateEncrypted(masterKey, 'ann');
    expect(again.store.getState().vaults.v1?.labels).toEqual(['home', '__board__']);
    again.forgetVault('v1');
    await again.flush();
    expect((await openRecord(masterKey, storage.getItem(`${LOBBY_META_KEY_PREFIX}ann`) as string)).vaults).toEqual({});
  });

  it('keeps a record that does not open, reports it, writes nothing, and reads it after the right unlock', async () => {
    const storage = new MemoryStorage();
    const rightKey = randomBytes(32);
    const sealed = await sealedRecord(rightKey, { version: 1, userLabels: [{ name: 'precious', color: '#010101' }] });
    storage.setItem(`${LOBBY_META_KEY_PREFIX}ann`, sealed);
    storage.setItem('user-labels', '[{"name":"legacy"}]');

    const meta = createLobbyMetaStore({ storage: () => storage, ...service() });
    await meta.hydrateEncrypted(randomBytes(32), 'ann');
    expect(meta.store.getState().source).toBe('none');
    expect(meta.store.getState().hydrationError).toMatch(/could not be opened/);
    meta.addUserLabel('typed', '#222222');
    await meta.flush();
    expect(storage.getItem(`${LOBBY_META_KEY_PREFIX}ann`)).toBe(sealed);
    expect(storage.getItem('user-labels')).not.toBeNull();

    await meta.hydrateEncrypted(rightKey, 'ann');
    await meta.flush();
    expect(meta.store.getState().hydrationError).toBeNull();
    expect(meta.store.getState().userLabels.map((l) => l.name)).toEqual(['precious', 'legacy', 'typed']);
    expect(storage.getItem('user-labels')).toBeNull();
  });

  it('migrates legacy keys: valid ones into the record, invalid ones removed without migrating', async () => {
    const storage = new MemoryStorage();
    const masterKey = randomBytes(32);
    storage.setItem('vault-color-v1', '#123456');
    storage.setItem('vault-color-v2', 'tomato');
    storage.setItem('vault-labels-v1', '["A", "b"]');
    storage.setItem('vault-labels-v3', 'not json');
    storage.setItem('unrelated', 'stays');
    const meta = createLobbyMetaStore({ storage: () => storage, ...service() });
    await meta.hydrateEncrypted(masterKey, 'ann');
    await meta.flush();
    expect(meta.store.getState().vaults).toEqual({ v1: { color: '#123456', labels: ['a', 'b'] } });
    for (const key of ['vault-color-v1', 'vault-color-v2', 'vault-labels-v1', 'vault-labels-v3']) {
      expect(storage.getItem(key)).toBeNull();
    }
    expect(storage.getItem('unrelated')).toBe('stays');
  });

  it('drops a preview key that is not 32 bytes and makes a new one when first asked', async () => {
    const storage = new MemoryStorage();
    const masterKey = randomBytes(32);
    const shortKey = bytesToBase64(randomBytes(16));
    storage.setItem(`${LOBBY_META_KEY_PREFIX}ann`, await sealedRecord(masterKey, { previewKey: shortKey }));
    const meta = createLobbyMetaStore({ storage: () => storage, ...service() });
    await meta.hydrateEncrypted(masterKey, 'ann');
    expect(meta.store.getState().previewKey).toBeUndefined();
    const key = await meta.ensurePreviewKey();
    expect(key).not.toBeNull();
    const made = meta.store.getState().previewKey as string;
    expect(base64ToBytes(made)).toHaveLength(32);
    expect(await meta.ensurePreviewKey()).toBe(key);
    await meta.flush();
    expect((await openRecord(masterKey, storage.getItem(`${LOBBY_META_KEY_PREFIX}ann`) as string)).previewKey).toBe(
      made,
    );
  });

  it('rotateKey re-seals the record under the new master key', async () => {
    const storage = new MemoryStorage();
    const oldKey = randomBytes(32);
    const newKey = randomBytes(32);
    storage.setItem(`${LOBBY_META_KEY_PREFIX}ann`, await sealedRecord(oldKey, { userLabels: [{ name: 'x' }] }));
    const meta = createLobbyMetaStore({ storage: () => storage, ...service() });
    await meta.rotateKey(oldKey, newKey, 'ann');
    const record = await openRecord(newKey, storage.getItem(`${LOBBY_META_KEY_PREFIX}ann`) as string);
    expect(record.userLabels).toEqual([{ name: 'x', color: '#7c3aed' }]);
  });

  it('rotateKey fails, leaving the old record, when the record cannot be read or the re-seal cannot be written', async () => {
    const oldKey = randomBytes(32);
    const stored = await sealedRecord(oldKey, { userLabels: [{ name: 'x' }] });
    const key = `${LOBBY_META_KEY_PREFIX}ann`;

    const unreadable = new MemoryStorage();
    unreadable.setItem(key, stored);
    const wrongKey = createLobbyMetaStore({ storage: () => unreadable, ...service() });
    await expect(wrongKey.rotateKey(randomBytes(32), randomBytes(32), 'ann')).rejects.toThrow();
    expect(unreadable.getItem(key)).toBe(stored);

    const full = new MemoryStorage();
    full.setItem(key, stored);
    full.setItem = () => {
      throw new Error('QuotaExceededError');
    };
    const meta = createLobbyMetaStore({ storage: () => full, ...service() });
    await expect(meta.rotateKey(oldKey, randomBytes(32), 'ann')).rejects.toThrow('QuotaExceededError');
    expect(full.getItem(key)).toBe(stored);
  });

  it('reset forgets everything, and a hydration started before it lands nowhere', async () => {
    const storage = new MemoryStorage();
    const meta = createLobbyMetaStore({ storage: () => storage, ...service() });
    const pending = meta.hydrateEncrypted(randomBytes(32), 'ann');
    meta.reset();
    await pending;
    expect(meta.store.getState()).toMatchObject({ source: 'none', username: null, userLabels: [] });
    expect(await meta.ensurePreviewKey()).toBeNull();
  });
});
