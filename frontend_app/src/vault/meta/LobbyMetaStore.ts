// The user's label library and, in local mode, each vault's colour and labels
// and the key of the preview files. One home for this state: a sealed record
// in browser storage (local mode), the account settings (service), or nowhere
// until one of them has been read.
import { errorText } from '../../shared';
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { AccountSettings } from '../../api';
import {
  base64ToBytes,
  bytesToBase64,
  bytesToText,
  deriveLobbyMetaKey,
  importAesKey,
  openSealed,
  randomBytes,
  sealBytes,
  textToBytes,
} from '../../crypto';
import {
  DEFAULT_LABEL_COLOR,
  normalizeLabelColor,
  normalizeLabelName,
  normalizeLabels,
  normalizeUserLabels,
  normalizeVaultColor,
  paletteColorAt,
  type UserLabel,
} from './labels';
import {
  collectLegacyLobbyMeta,
  emptyLobbyMeta,
  LEGACY_USER_LABELS_KEY,
  LOBBY_META_KEY_PREFIX,
  mergeLobbyMeta,
  mergeUserLabels,
  normalizeLobbyMeta,
  type LobbyMeta,
  type VaultLobbyMeta,
} from './lobbyMeta';
import { LOBBY_META_TEXTS } from './messages';

export type LobbyMetaSource = 'none' | 'encrypted' | 'server';

export interface LobbyMetaState {
  source: LobbyMetaSource;
  username: string | null;
  userLabels: UserLabel[];
  vaults: Record<string, VaultLobbyMeta>;
  previewKey?: string;
  /** The last hydration that failed, shown to the user; cleared by a good one. */
  hydrationError: string | null;
  /** The last write that did not land; cleared by the next good one. */
  writeError: string | null;
}

export interface LobbyMetaDeps {
  storage: () => Storage | null;
  getSettings: () => Promise<AccountSettings>;
  updateSettings: (changes: Partial<AccountSettings>) => Promise<unknown>;
}

export interface LobbyMetaStore {
  store: StoreApi<LobbyMetaState>;
  hydrateEncrypted(masterKey: Uint8Array, username: string): Promise<void>;
  hydrateServer(): Promise<void>;
  addUserLabel(name: string, color: string): void;
  removeUserLabel(name: string): void;
  updateUserLabelColor(name: string, color: string): void;
  setVaultColor(vaultId: string, color: string): void;
  setVaultLabels(vaultId: string, labels: readonly string[]): void;
  forgetVault(vaultId: string): void;
  ensurePreviewKey(): Promise<CryptoKey | null>;
  rotateKey(oldMasterKey: Uint8Array, newMasterKey: Uint8Array, username: string): Promise<void>;
  reset(): void;
  /** Resolves once every write asked for so far has finished. */
  flush(): Promise<void>;
}

function initialState(): LobbyMetaState {
  return { source: 'none', username: null, userLabels: [], vaults: {}, hydrationError: null, writeError: null };
}

function contentOf(state: LobbyMetaState): LobbyMeta {
  const meta: LobbyMeta = { userLabels: state.userLabels, vaults: state.vaults };
  if (state.previewKey !== undefined) meta.previewKey = state.previewKey;
  return meta;
}

function tryRemove(storage: Storage, key: string): void {
  try {
    storage.removeItem(key);
  } catch {
    // A key that cannot be removed is read again next time and merged again: harmless.
  }
}

export function createLobbyMetaStore(deps: LobbyMetaDeps): LobbyMetaStore {
  const store = createStore<LobbyMetaState>(() => initialState());
  let metaKey: CryptoKey | null = null;
  let importedPreview: { text: string; key: CryptoKey } | null = null;
  let inflight: { kind: 'encrypted' | 'server'; username: string | null; promise: Promise<void> } | null = null;
  // Bumped by reset: work started before a sign-out must not land after it.
  let generation = 0;
  // Changes made while no source was hydrated; merged in, not dropped, once one is.
  let changedUnhydrated = false;
  let chain: Promise<void> = Promise.resolve();

  const set = (partial: Partial<LobbyMetaState>) => store.setState(partial);

  async function writeNow(snapshot: LobbyMetaState, key: CryptoKey | null, gen: number): Promise<void> {
    if (gen !== generation) return;
    if (snapshot.source === 'server') {
      await deps.updateSettings({ user_labels_json: JSON.stringify(snapshot.userLabels) });
    } else if (snapshot.source === 'encrypted') {
      const storage = deps.storage();
      if (!key || !snapshot.username || !storage) return;
      const record = { version: 1, ...contentOf(snapshot) };
      const sealed = await sealBytes(key, textToBytes(JSON.stringify(record)));
      storage.setItem(LOBBY_META_KEY_PREFIX + snapshot.username, bytesToBase64(sealed));
    }
  }

  /** Queues a write of the current content; writes land in the order of the changes. */
  function scheduleWrite(): Promise<void> {
    const snapshot = store.getState();
    if (snapshot.source === 'none') {
      changedUnhydrated = true;
      return chain;
    }
    const key = metaKey;
    const gen = generation;
    const next = chain.then(async () => {
      try {
        await writeNow(snapshot, key, gen);
        if (gen === generation && store.getState().writeError) set({ writeError: null });
      } catch (error) {
        if (gen === generation) set({ writeError: errorText(error, LOBBY_META_TEXTS.writeFailed) });
      }
    });
    chain = next;
    return next;
  }

  function change(update: (state: LobbyMetaState) => Partial<LobbyMetaState> | null): void {
    const partial = update(store.getState());
    if (!partial) return;
    set(partial);
    void scheduleWrite();
  }

  function dedupe(kind: 'encrypted' | 'server', username: string | null, run: () => Promise<void>): Promise<void> {
    if (inflight && inflight.kind === kind && inflight.username === username) return inflight.promise;
    const promise = run().finally(() => {
      if (inflight?.promise === promise) inflight = null;
    });
    inflight = { kind, username, promise };
    return promise;
  }

  /** What the in-memory content adds to a freshly read one, when it changed while unhydrated. */
  function withUnhydratedChanges(read: LobbyMeta): { meta: LobbyMeta; due: boolean } {
    if (!changedUnhydrated) return { meta: read, due: false };
    changedUnhydrated = false;
    return { meta: mergeLobbyMeta(read, contentOf(store.getState())), due: true };
  }

  async function hydrateEncryptedNow(masterKey: Uint8Array, username: string): Promise<void> {
    const gen = generation;
    const key = await deriveLobbyMetaKey(masterKey);
    const storage = deps.storage();
    let meta = emptyLobbyMeta();
    let due = false;
    let legacyKeys: string[] = [];
    if (storage) {
      const stored = storage.getItem(LOBBY_META_KEY_PREFIX + username);
      if (stored !== null) {
        try {
          const opened = await openSealed(key, base64ToBytes(stored));
          meta = normalizeLobbyMeta(JSON.parse(bytesToText(opened)));
        } catch {
          // Kept as it is: a record that does not open under this key may open
          // under the right one at the next unlock, and replacing it would lose it.
          if (gen === generation) set({ hydrationError: LOBBY_META_TEXTS.recordUnreadable });
          return;
        }
      }
      const legacy = collectLegacyLobbyMeta(storage);
      if (legacy.found) {
        meta = mergeLobbyMeta(meta, legacy.meta);
        legacyKeys = legacy.keys;
        due = true;
      }
    }
    if (gen !== generation) return;
    const merged = withUnhydratedChanges(meta);
    metaKey = key;
    importedPreview = null;
    set({
      source: 'encrypted',
      username,
      userLabels: merged.meta.userLabels,
      vaults: merged.meta.vaults,
      previewKey: merged.meta.previewKey,
      hydrationError: null,
    });
    if (due || merged.due) {
      await scheduleWrite();
      // The plain keys go only once their content sits in the sealed record.
      if (storage && store.getState().writeError === null) for (const k of legacyKeys) tryRemove(storage, k);
    }
  }

  async function hydrateServerNow(): Promise<void> {
    const gen = generation;
    let settings: AccountSettings;
    try {
      settings = await deps.getSettings();
    } catch (error) {
      if (gen === generation) set({ hydrationError: errorText(error, LOBBY_META_TEXTS.settingsUnreadable) });
      return;
    }
    if (gen !== generation) return;
    let parsed: unknown = [];
    try {
      parsed = typeof settings.user_labels_json === 'string' ? JSON.parse(settings.user_labels_json) : [];
    } catch {
      parsed = [];
    }
    let userLabels = normalizeUserLabels(parsed);
    let due = false;
    const storage = deps.storage();
    const legacy = storage ? collectLegacyLobbyMeta(storage, true) : null;
    if (legacy?.found) {
      const before = userLabels.length;
      userLabels = mergeUserLabels(userLabels, legacy.meta.userLabels);
      due = userLabels.length !== before;
    }
    if (changedUnhydrated) {
      changedUnhydrated = false;
      const before = userLabels.length;
      userLabels = mergeUserLabels(userLabels, store.getState().userLabels);
      due ||= userLabels.length !== before;
    }
    metaKey = null;
    importedPreview = null;
    set({ source: 'server', username: null, userLabels, vaults: {}, previewKey: undefined, hydrationError: null });
    if (due) await scheduleWrite();
    // The old plain library is removed only once the account holds its names.
    if (storage && legacy?.found && store.getState().writeError === null) tryRemove(storage, LEGACY_USER_LABELS_KEY);
  }

  const api: LobbyMetaStore = {
    store,

    hydrateEncrypted(masterKey, username) {
      const state = store.getState();
      if (state.source === 'encrypted' && state.username === username && metaKey) return Promise.resolve();
      return dedupe('encrypted', username, () => hydrateEncryptedNow(masterKey, username));
    },

    hydrateServer() {
      if (store.getState().source === 'server') return Promise.resolve();
      return dedupe('server', null, hydrateServerNow);
    },

    addUserLabel(name, color) {
      change((state) => {
        const normalized = normalizeLabelName(name);
        if (normalized === '' || state.userLabels.some((l) => l.name === normalized)) return null;
        const entry = { name: normalized, color: normalizeLabelColor(color, paletteColorAt(state.userLabels.length)) };
        return { userLabels: [...state.userLabels, entry] };
      });
    },

    removeUserLabel(name) {
      change((state) => {
        if (!state.userLabels.some((l) => l.name === name)) return null;
        return { userLabels: state.userLabels.filter((l) => l.name !== name) };
      });
    },

    updateUserLabelColor(name, color) {
      change((state) => {
        if (!state.userLabels.some((l) => l.name === name)) return null;
        const next = normalizeLabelColor(color, DEFAULT_LABEL_COLOR);
        return { userLabels: state.userLabels.map((l) => (l.name === name ? { ...l, color: next } : l)) };
      });
    },

    setVaultColor(vaultId, color) {
      change((state) => ({
        vaults: { ...state.vaults, [vaultId]: { ...state.vaults[vaultId], color: normalizeVaultColor(color) } },
      }));
    },

    setVaultLabels(vaultId, labels) {
      change((state) => {
        const normalized = normalizeLabels(labels);
        const entry: VaultLobbyMeta = { ...state.vaults[vaultId] };
        if (normalized.length > 0) entry.labels = normalized;
        else delete entry.labels;
        const vaults = { ...state.vaults };
        if (entry.color === undefined && entry.labels === undefined) delete vaults[vaultId];
        else vaults[vaultId] = entry;
        return { vaults };
      });
    },

    forgetVault(vaultId) {
      change((state) => {
        if (!(vaultId in state.vaults)) return null;
        const vaults = { ...state.vaults };
        delete vaults[vaultId];
        return { vaults };
      });
    },

    async ensurePreviewKey() {
      let state = store.getState();
      if (state.source !== 'encrypted') return null;
      if (state.previewKey === undefined) {
        set({ previewKey: bytesToBase64(randomBytes(32)) });
        void scheduleWrite();
        state = store.getState();
      }
      const text = state.previewKey as string;
      if (importedPreview?.text !== text) importedPreview = { text, key: await importAesKey(base64ToBytes(text)) };
      return importedPreview.key;
    },

    async rotateKey(oldMasterKey, newMasterKey, username) {
      const state = store.getState();
      if (state.source !== 'encrypted' || state.username !== username) {
        await api.hydrateEncrypted(oldMasterKey, username);
      }
      const after = store.getState();
      // A record that could not be read stays sealed under the old key: the caller must hear of it.
      if (after.source !== 'encrypted' || after.username !== username) {
        throw new Error(after.hydrationError ?? LOBBY_META_TEXTS.recordUnreadable);
      }
      metaKey = await deriveLobbyMetaKey(newMasterKey);
      await scheduleWrite();
      await chain;
      const failed = store.getState().writeError;
      if (failed) throw new Error(failed);
    },

    reset() {
      generation += 1;
      metaKey = null;
      importedPreview = null;
      inflight = null;
      changedUnhydrated = false;
      store.setState(initialState(), true);
    },

    flush() {
      return chain;
    },
  };
  return api;
}
