// The listed vaults and the storage summary, read for the keys and the
// backend at hand, and the page's error box, which the list's failure and
// every later failed action share.
import { useCallback, useEffect, useMemo, useState } from 'react';
import type { StorageVaultUsage } from '../api';
import type { SessionKeys } from '../crypto';
import { errorText } from '../shared';
import type { VaultBackend, VaultStorage } from '../vault/backends';
import type { VaultRow } from '../vault/meta';
import type { LobbyServices } from './lobbyServices';
import { LOBBY_TEXTS } from './messages';
import { buildVaultRows } from './vaultRows';

interface ListRequest {
  keys: SessionKeys;
  backend: VaultBackend;
  /** Bumped by `reload`: the same keys and backend, read again. */
  reload: number;
}

type ListRead =
  | { ok: false; error: string }
  | { ok: true; rows: VaultRow[]; storage: VaultStorage | null; storageError: string | null };

interface ListSources {
  keys: SessionKeys;
  localMode: boolean;
  username: string | null;
  meta: LobbyServices['meta'];
}

const storageFailure = (error: unknown) => errorText(error, LOBBY_TEXTS.storageFailed);

/** One reading: list and storage together, then every title and note opened. */
async function readVaultList(backend: VaultBackend, sources: ListSources): Promise<ListRead> {
  const [listed, summary] = await Promise.allSettled([backend.listVaults(), backend.getStorage()]);
  if (listed.status === 'rejected') return { ok: false, error: errorText(listed.reason, LOBBY_TEXTS.loadFailed) };
  const { keys, localMode, username, meta } = sources;
  if (localMode && username) await meta.hydrateEncrypted(keys.masterKey, username);
  const rows = await buildVaultRows(listed.value, {
    masterKey: keys.masterKey,
    localMode,
    localVaults: localMode ? meta.store.getState().vaults : {},
  });
  return summary.status === 'fulfilled'
    ? { ok: true, rows, storage: summary.value, storageError: null }
    : { ok: true, rows, storage: null, storageError: storageFailure(summary.reason) };
}

function usageMap(storage: VaultStorage | null): Map<string, StorageVaultUsage> {
  const out = new Map<string, StorageVaultUsage>();
  for (const v of storage?.vaults ?? []) {
    const u = v as Partial<StorageVaultUsage> & { id: string };
    out.set(u.id, {
      id: u.id,
      version_count: u.version_count ?? 0,
      attachment_count: u.attachment_count ?? 0,
      total_bytes: u.total_bytes ?? 0,
      attachment_bytes: u.attachment_bytes ?? 0,
    });
  }
  return out;
}

export interface VaultListInput {
  keys: SessionKeys | null;
  backend: VaultBackend;
  localMode: boolean;
  username: string | null;
  services: LobbyServices;
}

export interface VaultList {
  rows: VaultRow[];
  setRows: (change: (rows: VaultRow[]) => VaultRow[]) => void;
  patchRow: (vaultId: string, change: (row: VaultRow) => Partial<VaultRow>) => void;
  /** A reading for the current keys and backend is under way. */
  loading: boolean;
  /** The rows are the ones read for the current keys and backend. */
  listed: boolean;
  /** Counts the readings that gave rows: what hangs on a reading starts again with each. */
  generation: number;
  storage: VaultStorage | null;
  storageError: string | null;
  usage: Map<string, StorageVaultUsage>;
  pageError: string | null;
  setPageError: (message: string | null) => void;
  reload: () => void;
  refreshStorageSummary: () => Promise<void>;
}

export function useVaultList({ keys, backend, localMode, username, services }: VaultListInput): VaultList {
  const [rows, setRows] = useState<VaultRow[]>([]);
  const [reloads, setReloads] = useState(0);
  const request = useMemo<ListRequest | null>(
    () => (keys ? { keys, backend, reload: reloads } : null),
    [keys, backend, reloads],
  );
  // What the shown rows were read with, and the request whose reading ended.
  const [listedFrom, setListedFrom] = useState<ListRequest | null>(null);
  const [endedFor, setEndedFor] = useState<ListRequest | null>(null);
  const [generation, setGeneration] = useState(0);
  const [pageError, setPageError] = useState<string | null>(null);
  const [storage, setStorage] = useState<VaultStorage | null>(null);
  const [storageError, setStorageError] = useState<string | null>(null);

  // A new reading clears the last one's failure as it starts.
  const [startedFor, setStartedFor] = useState<ListRequest | null>(request);
  if (startedFor !== request) {
    setStartedFor(request);
    if (request) setPageError(null);
  }

  useEffect(() => {
    if (!request) return;
    let live = true;
    void readVaultList(request.backend, { keys: request.keys, localMode, username, meta: services.meta }).then(
      (read) => {
        if (!live) return;
        setEndedFor(request);
        if (!read.ok) {
          // The rows stay as they were.
          setPageError(read.error);
          return;
        }
        setStorage(read.storage);
        setStorageError(read.storageError);
        setRows(read.rows);
        setListedFrom(request);
        setGeneration((n) => n + 1);
      },
    );
    return () => {
      live = false;
    };
  }, [request, localMode, username, services]);

  const refreshStorageSummary = useCallback(async () => {
    try {
      setStorage(await backend.getStorage());
      setStorageError(null);
    } catch (error) {
      setStorage(null);
      setStorageError(storageFailure(error));
    }
  }, [backend]);

  const patchRow = useCallback((vaultId: string, change: (row: VaultRow) => Partial<VaultRow>) => {
    setRows((all) => all.map((r) => (r.id === vaultId ? { ...r, ...change(r) } : r)));
  }, []);
  const reload = useCallback(() => setReloads((n) => n + 1), []);
  const usage = useMemo(() => usageMap(storage), [storage]);

  const loading = request !== null && endedFor !== request;
  return {
    rows,
    setRows,
    patchRow,
    loading,
    listed: request !== null && !loading && listedFrom?.keys === keys && listedFrom.backend === backend,
    generation,
    storage,
    storageError,
    usage,
    pageError,
    setPageError,
    reload,
    refreshStorageSummary,
  };
}
