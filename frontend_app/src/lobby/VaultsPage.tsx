import {
  lazy,
  Suspense,
  useCallback,
  useDeferredValue,
  useEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
} from 'react';
import { Navigate, useLocation, useNavigate } from 'react-router-dom';
import { ChevronDown, LayoutGrid, List, Network, Plus, Search, SquareKanban, Upload, X } from 'lucide-react';
import type { ShareRecord, StorageSummary, StorageVaultUsage } from '../api';
import { UnlockModal } from '../auth';
import { encryptTitle, type SessionKeys } from '../crypto';
import { useAuthStore, useModeStore, useOnboardingTour, useThemeStore } from '../shell';
import { ConfirmDialog } from '../ui';
import type { VaultBackend, VaultMetaUpdate, VaultStorage } from '../vaults';
import {
  clampMaxVersions,
  IMPORTED_LABEL,
  LOBBY_META_TEXTS,
  normalizeLabels,
  normalizeVaultColor,
  readVaultPreview,
  sameLabels,
  storedMaxVersions,
  useLobbyMeta,
  useUserLabels,
  type PreviewTheme,
  type VaultRow,
} from '../vaultMeta';
import { CreatePanel } from './CreatePanel';
import { decimalByteSize, errorText as messageOf } from '../shared';
import { importTitle } from '../formats';
import { availableImportMenu, formatSpec, IMPORT_FORMATS, type ImportFormat } from './importFormats';
import { LobbyHeader } from './LobbyHeader';
import { useLobbyServices } from './lobbyServices';
import { LocalFolderPanel } from './LocalFolderPanel';
import { deleteMessage, LOBBY_TEXTS, lowerLimitMessage, plural } from './messages';
import { startPreviewRun, startShareRun, type VaultPreviewState } from './previewRun';
import { perVaultRequests, runLimited } from './runLimited';
import { useIsPhone } from './useIsPhone';
import { isRowDirty, useOutsidePress, VaultCard } from './VaultCard';
import { createBoardVault, createMapVault, importMapVault, type VaultRoadDeps } from './vaultRoads';
import { visibleVaultRows, type ShareFilter } from './vaultSearch';
import { VaultTableRow } from './VaultTableRow';
import { buildVaultRows } from './vaultRows';
import { PageTour, useLobbyTourRules } from '../onboarding';
import { SettingsDialog } from '../settings';
import './lobby.css';

const VersionHistoryPanel = lazy(() => import('../versions').then((m) => ({ default: m.VersionHistoryPanel })));

export const LOBBY_VIEW_KEY = 'cbn-lobby-view';
type LobbyView = 'grid' | 'table';

function readView(): LobbyView {
  try {
    return localStorage.getItem(LOBBY_VIEW_KEY) === 'table' ? 'table' : 'grid';
  } catch {
    return 'grid';
  }
}

function isServiceSummary(storage: VaultStorage): storage is StorageSummary {
  return 'attachment_count' in storage;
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

const PANEL_STYLES: Record<PreviewTheme, { panel: CSSProperties; overlay: CSSProperties; badge: CSSProperties }> = {
  light: {
    panel: {
      borderColor: 'var(--border)',
      background: 'linear-gradient(180deg, rgba(255,255,255,0.96), rgba(248,250,252,0.94))',
    },
    overlay: { background: 'rgba(241, 245, 249, 0.42)' },
    badge: {
      borderColor: 'rgba(148, 163, 184, 0.5)',
      background: 'rgba(255,255,255,0.92)',
      color: 'var(--text-primary)',
    },
  },
  dark: {
    panel: { borderColor: 'rgb(51 65 85 / 1)', background: 'rgba(2, 6, 23, 0.4)' },
    overlay: { background: 'rgba(2, 6, 23, 0.35)' },
    badge: { borderColor: 'rgb(71 85 105 / 1)', background: 'rgba(15, 23, 42, 0.9)', color: 'rgb(241 245 249 / 1)' },
  },
};

interface CreateState {
  open: boolean;
  name: string;
  busy: boolean;
  error: string | null;
}

/** Cards drawn in the first frame; the rest follow a batch per frame, so a long list is usable at once. */
const FIRST_BATCH = 16;
const NEXT_BATCH = 40;

const CLOSED: CreateState = { open: false, name: '', busy: false, error: null };

interface PendingLimit {
  row: VaultRow;
  limit: number;
  stored: number;
}

export default function VaultsPage() {
  const signedIn = useAuthStore((s) => s.isAuthenticated());
  // The alias route has no guard of its own: a visitor without a session signs in first.
  if (!signedIn) return <Navigate to="/login" replace />;
  return <Lobby />;
}

function Lobby() {
  const location = useLocation();
  const navigate = useNavigate();
  const services = useLobbyServices();
  const username = useAuthStore((s) => s.username);
  const keys = useAuthStore((s) => s.sessionKeys);
  const logout = useAuthStore((s) => s.logout);
  const mode = useModeStore((s) => s.mode);
  const localMode = mode === 'local';
  const theme: PreviewTheme = useThemeStore((s) => s.mode) === 'light' ? 'light' : 'dark';
  const backend = useMemo(() => services.backendFor(localMode ? 'local' : 'server'), [services, localMode]);
  const { labels: userLabels, addLabel, updateLabelColor } = useUserLabels();
  const metaWriteError = useLobbyMeta((s) => s.writeError);
  const metaHydrationError = useLobbyMeta((s) => s.hydrationError);
  const isPhone = useIsPhone();

  const [rows, setRows] = useState<VaultRow[]>([]);
  // What the shown rows were read with: until the list for these keys and this backend has loaded, there is no list to show.
  const [listedFrom, setListedFrom] = useState<{ keys: SessionKeys; backend: VaultBackend } | null>(null);
  const [loading, setLoading] = useState(true);
  const [pageError, setPageError] = useState<string | null>(null);
  const [notice] = useState<string | null>(() =>
    (location.state as { welcome?: unknown } | null)?.welcome === true ? LOBBY_TEXTS.welcome : null,
  );
  const [storage, setStorage] = useState<VaultStorage | null>(null);
  const [storageError, setStorageError] = useState<string | null>(null);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [renameValue, setRenameValue] = useState('');
  const [renaming, setRenaming] = useState(false);
  const [deleteTarget, setDeleteTarget] = useState<{ id: string; title: string | undefined } | null>(null);
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const [historyId, setHistoryId] = useState<string | null>(null);
  const [pendingLimit, setPendingLimit] = useState<PendingLimit | null>(null);
  const [importing, setImporting] = useState<ImportFormat | null>(null);
  // One import at a time, so one failure shown: a new import clears the last one's.
  const [importError, setImportError] = useState<{ label: string; message: string } | null>(null);
  const [importMenuOpen, setImportMenuOpen] = useState(false);
  const [newMenuOpen, setNewMenuOpen] = useState(false);
  const [mapPanel, setMapPanel] = useState<CreateState>(CLOSED);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [boardPanel, setBoardPanel] = useState<CreateState>(CLOSED);
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<ShareFilter>('none');
  const [storedView, setStoredView] = useState<LobbyView>(readView);
  const [shares, setShares] = useState<Record<string, ShareRecord[]>>({});
  const [previews, setPreviews] = useState<Record<string, VaultPreviewState>>({});
  const [drawn, setDrawn] = useState(FIRST_BATCH);
  const fileInputs = useRef<Partial<Record<string, HTMLInputElement | null>>>({});

  // Callbacks handed to memoised rows read the page's current state through these.
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const renameRef = useRef({ renameValue, renaming });
  renameRef.current = { renameValue, renaming };
  const keysRef = useRef(keys);
  keysRef.current = keys;

  // The notice shows once: a reload must not bring it back.
  useEffect(() => {
    if (notice) navigate(`${location.pathname}${location.search}`, { replace: true, state: null });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const loadRun = useRef(0);
  const loadVaults = useCallback(async () => {
    const run = (loadRun.current += 1);
    setLoading(true);
    setPageError(null);
    const [listed, summary] = await Promise.allSettled([backend.listVaults(), backend.getStorage()]);
    if (run !== loadRun.current) return;
    if (listed.status === 'rejected') {
      setPageError(messageOf(listed.reason, LOBBY_TEXTS.loadFailed));
      setLoading(false);
      return;
    }
    if (summary.status === 'fulfilled') {
      setStorage(summary.value);
      setStorageError(null);
    } else {
      setStorage(null);
      setStorageError(messageOf(summary.reason, LOBBY_TEXTS.storageFailed));
    }
    const sessionKeys = keysRef.current;
    if (localMode && sessionKeys && username) await services.meta.hydrateEncrypted(sessionKeys.masterKey, username);
    const localVaults = localMode ? services.meta.store.getState().vaults : {};
    const built = await buildVaultRows(listed.value, {
      masterKey: sessionKeys?.masterKey ?? null,
      localMode,
      localVaults,
    });
    if (run !== loadRun.current) return;
    setRows(built);
    setListedFrom(sessionKeys ? { keys: sessionKeys, backend } : null);
    setDrawn(FIRST_BATCH);
    // Marked loading in the same render as the rows, so the picture run does not redraw every card.
    if (sessionKeys) {
      setPreviews((p) => {
        const next: Record<string, VaultPreviewState> = {};
        for (const r of built)
          next[r.id] = p[r.id]?.loading ? (p[r.id] as VaultPreviewState) : { ...p[r.id], loading: true };
        return next;
      });
    }
    setShares({});
    setLoading(false);
  }, [backend, localMode, username, services]);

  useEffect(() => {
    if (keys) void loadVaults();
    else setLoading(false);
  }, [keys, loadVaults]);

  const refreshStorageSummary = useCallback(async () => {
    try {
      setStorage(await backend.getStorage());
      setStorageError(null);
    } catch (error) {
      setStorage(null);
      setStorageError(messageOf(error, LOBBY_TEXTS.storageFailed));
    }
  }, [backend]);

  // Preview pictures: read again when a vault is added, removed or saved, and for the other theme.
  const previewKey = useMemo(() => rows.map((r) => `${r.id}@${r.updated_at}`).join('\n'), [rows]);
  const shownUrls = useRef<string[]>([]);
  useEffect(() => {
    if (!keys || previewKey === '') return;
    const vaults = previewKey.split('\n').map((entry) => {
      const at = entry.lastIndexOf('@');
      return { id: entry.slice(0, at), updated_at: entry.slice(at + 1) };
    });
    if (localMode) {
      let live = true;
      const found: Record<string, VaultPreviewState> = {};
      const missing: typeof vaults = [];
      for (const v of vaults) {
        const snapshot = readVaultPreview(v.id, v.updated_at, theme);
        if (snapshot) found[v.id] = { loading: false, summary: snapshot };
        else missing.push(v);
      }
      setPreviews(() => {
        const next: Record<string, VaultPreviewState> = { ...found };
        for (const v of missing) next[v.id] = { loading: true };
        return next;
      });
      void runLimited(
        missing,
        perVaultRequests,
        async (v) => {
          const snapshot = await services.loadLocalPreview(v.id, v.updated_at, theme);
          if (live)
            setPreviews((p) => ({
              ...p,
              [v.id]: snapshot ? { loading: false, summary: snapshot } : { loading: false },
            }));
        },
        () => live,
      );
      return () => {
        live = false;
      };
    }
    setPreviews((p) => {
      if (vaults.every((v) => p[v.id]?.loading)) return p;
      const next = { ...p };
      for (const v of vaults) if (!next[v.id]?.loading) next[v.id] = { ...next[v.id], loading: true };
      return next;
    });
    const masterKey = keys.masterKey;
    const run = startPreviewRun(vaults, theme, {
      listAttachments: services.listAttachments,
      getAttachmentDownload: services.getAttachmentDownload,
      downloadUrl: services.downloadUrl,
      decrypt: (bytes, meta) => services.openPreviewFile(bytes, meta, masterKey),
      createObjectURL: (blob) => URL.createObjectURL(blob),
      revokeObjectURL: (url) => URL.revokeObjectURL(url),
    });
    void run.result.then((result) => {
      if (!result) return;
      for (const url of shownUrls.current) URL.revokeObjectURL(url);
      shownUrls.current = [...run.urls];
      setPreviews(result);
    });
    return run.cancel;
  }, [previewKey, keys, theme, localMode, services]);
  // Share counts, queued behind the pictures, which are what the user looks at: read again whenever the set of listed vaults changes.
  const idsKey = useMemo(() => rows.map((r) => r.id).join('\n'), [rows]);
  useEffect(() => {
    if (localMode || !keys || loading) return;
    const ids = idsKey === '' ? [] : idsKey.split('\n');
    if (ids.length === 0) {
      setShares({});
      return;
    }
    const run = startShareRun(ids, services.listShares);
    void run.result.then((found) => {
      if (found) setShares(found);
    });
    return run.cancel;
  }, [idsKey, keys, localMode, loading, services]);

  useEffect(
    () => () => {
      for (const url of shownUrls.current) URL.revokeObjectURL(url);
      shownUrls.current = [];
    },
    [],
  );

  // Derived facts.
  const usage = useMemo(() => usageMap(storage), [storage]);
  const sharedIds = useMemo(() => new Set(Object.keys(shares)), [shares]);
  const activeShareTotal = useMemo(() => Object.values(shares).reduce((n, list) => n + list.length, 0), [shares]);
  const importedIds = useMemo(
    () => new Set(rows.filter((r) => (r.vault_labels ?? []).includes(IMPORTED_LABEL)).map((r) => r.id)),
    [rows],
  );
  // The field shows each key at once; the list follows in a render that
  // yields to the page, so clearing a search over 200 cards freezes nothing.
  const listedSearch = useDeferredValue(search);
  const visible = useMemo(
    () => visibleVaultRows(rows, { search: listedSearch, filter, sharedIds, importedIds }),
    [rows, listedSearch, filter, sharedIds, importedIds],
  );
  const view: LobbyView = isPhone ? 'grid' : storedView;
  const listed = keys !== null && listedFrom?.keys === keys && listedFrom.backend === backend && !loading;
  useLobbyTourRules({
    ready: listed,
    vaultCount: rows.length,
    phone: isPhone,
    tableView: view === 'table',
  });
  const tourGoTo = useOnboardingTour((s) => s.goToStep);
  const tourStep = useOnboardingTour((s) => (s.active ? s.stepIndex : -1));
  // Another search or filter draws its list afresh, a batch per frame:
  // clearing a search would otherwise bring back every card in one frame.
  const listKey = `${filter}\n${listedSearch}`;
  const [drawnFor, setDrawnFor] = useState(listKey);
  if (drawnFor !== listKey) {
    setDrawnFor(listKey);
    setDrawn(FIRST_BATCH);
  }
  const drawnRows = drawn >= visible.length ? visible : visible.slice(0, drawn);
  useEffect(() => {
    if (drawn >= visible.length) return;
    const frame = requestAnimationFrame(() => setDrawn((n) => n + NEXT_BATCH));
    return () => cancelAnimationFrame(frame);
  }, [drawn, visible.length]);
  const styles = PANEL_STYLES[theme];

  const chooseView = (next: LobbyView) => {
    setStoredView(next);
    try {
      localStorage.setItem(LOBBY_VIEW_KEY, next);
    } catch {
      // The choice still holds for this visit.
    }
  };

  // Roads.
  const roadDeps = useCallback((): VaultRoadDeps | null => {
    const sessionKeys = keysRef.current;
    if (!sessionKeys) return null;
    return {
      backend,
      keys: sessionKeys,
      localMode,
      setLocalLabels: (id, labels) => services.meta.setVaultLabels(id, labels),
      saveLocalPreview: (id, updatedAt, document) => services.saveLocalPreview(id, updatedAt, document),
    };
  }, [backend, localMode, services]);

  const createMap = async () => {
    const deps = roadDeps();
    if (!deps || mapPanel.name.trim() === '' || mapPanel.busy) return;
    setMapPanel((p) => ({ ...p, busy: true, error: null }));
    try {
      const id = await createMapVault(deps, mapPanel.name);
      setMapPanel(CLOSED);
      navigate(`/vaults/${encodeURIComponent(id)}`);
    } catch (error) {
      setMapPanel((p) => ({ ...p, busy: false, error: messageOf(error, LOBBY_TEXTS.createFailed) }));
    }
  };

  const createBoard = async () => {
    const deps = roadDeps();
    if (!deps || boardPanel.name.trim() === '' || boardPanel.busy) return;
    setBoardPanel((p) => ({ ...p, busy: true, error: null }));
    try {
      const id = await createBoardVault(deps, boardPanel.name);
      setBoardPanel(CLOSED);
      navigate(`/boards/${encodeURIComponent(id)}`);
    } catch (error) {
      setBoardPanel((p) => ({ ...p, busy: false, error: messageOf(error, LOBBY_TEXTS.createFailed) }));
    }
  };

  const importVaultFile = async (format: ImportFormat, file: File) => {
    const deps = roadDeps();
    const input = fileInputs.current[format];
    if (!deps) return;
    setImporting(format);
    setImportError(null);
    const spec = formatSpec(format);
    try {
      if (!spec) throw new Error(LOBBY_TEXTS.importFailed);
      const title = importTitle(file.name, spec);
      const root = await spec.read(file, title);
      const id = await importMapVault(deps, title, root);
      navigate(`/vaults/${encodeURIComponent(id)}`);
    } catch (error) {
      setImportError({
        label: spec?.errorLabel ?? LOBBY_TEXTS.importFailed,
        message: messageOf(error, LOBBY_TEXTS.importFailed),
      });
    } finally {
      setImporting(null);
      // The same file can be picked again straight away.
      if (input) input.value = '';
    }
  };

  // Row handlers: stable, acting on the current state when called.
  const onNavigate = useCallback((path: string) => navigate(path), [navigate]);
  const onStartRename = useCallback((row: VaultRow) => {
    setRenamingId(row.id);
    setRenameValue(row.title ?? '');
  }, []);
  const onRenameValueChange = useCallback((text: string) => setRenameValue(text), []);
  const onRenameCancel = useCallback(() => {
    setRenamingId(null);
    setRenameValue('');
  }, []);
  const onRenameConfirm = useCallback(
    async (vaultId: string) => {
      const sessionKeys = keysRef.current;
      const title = renameRef.current.renameValue.trim();
      if (!sessionKeys || title === '' || renameRef.current.renaming) return;
      setRenaming(true);
      try {
        const titleEncrypted = await encryptTitle(title, sessionKeys.masterKey);
        await backend.updateMeta(vaultId, { title_encrypted: titleEncrypted });
        setRows((all) => all.map((r) => (r.id === vaultId ? { ...r, title, title_encrypted: titleEncrypted } : r)));
        setRenamingId(null);
        setRenameValue('');
      } catch (error) {
        setPageError(messageOf(error, LOBBY_TEXTS.renameFailed));
      } finally {
        setRenaming(false);
      }
    },
    [backend],
  );
  const onOpenHistory = useCallback((vaultId: string) => setHistoryId(vaultId), []);
  const onOpenShares = useCallback(
    (vaultId: string) => navigate(`/vaults/${encodeURIComponent(vaultId)}?secure=shares`),
    [navigate],
  );
  const onDeleteRequest = useCallback((id: string, title: string | undefined) => setDeleteTarget({ id, title }), []);

  const patchRow = useCallback((vaultId: string, change: (row: VaultRow) => Partial<VaultRow>) => {
    setRows((all) => all.map((r) => (r.id === vaultId ? { ...r, ...change(r) } : r)));
  }, []);
  const onSetDraftColor = useCallback(
    (vaultId: string, color: string) => patchRow(vaultId, () => ({ draftColor: normalizeVaultColor(color) })),
    [patchRow],
  );
  const onSetDraftNote = useCallback(
    (vaultId: string, text: string) => patchRow(vaultId, () => ({ draftNote: text })),
    [patchRow],
  );
  const onSetDraftLabels = useCallback(
    (vaultId: string, labels: string[]) => {
      const normalized = normalizeLabels(labels);
      patchRow(vaultId, () => ({ draftLabels: normalized }));
      if (localMode) services.meta.setVaultLabels(vaultId, normalized);
    },
    [patchRow, localMode, services],
  );
  const onSetDraftMaxVersions = useCallback(
    (vaultId: string, value: number) => patchRow(vaultId, () => ({ draftMaxVersions: clampMaxVersions(value) })),
    [patchRow],
  );

  const saveSettings = useCallback(
    async (row: VaultRow) => {
      const sessionKeys = keysRef.current;
      if (!sessionKeys) return;
      const limit = clampMaxVersions(row.draftMaxVersions);
      const note = row.draftNote;
      const labels = normalizeLabels(row.draftLabels);
      const colorChanged = row.draftColor !== normalizeVaultColor(row.vault_color);
      const noteChanged = note !== row.vaultNote;
      const labelsChanged = !sameLabels(labels, normalizeLabels(row.vault_labels));
      const limitChanged = !localMode && limit !== storedMaxVersions(row.max_versions);
      patchRow(row.id, () => ({ metaSaving: true }));
      try {
        // Only what the user changed travels: modes and fields read long ago are never written back.
        const update: VaultMetaUpdate = {};
        let sealedNote: string | undefined;
        if (noteChanged) {
          sealedNote = note.trim() !== '' ? await encryptTitle(note, sessionKeys.masterKey) : '';
          update.vault_note_encrypted = sealedNote;
        }
        if (localMode) {
          if (colorChanged) services.meta.setVaultColor(row.id, row.draftColor);
        } else if (colorChanged) {
          update.vault_color = row.draftColor;
        }
        if (limitChanged) update.max_versions = limit;
        if (labelsChanged) update.vault_labels = labels;
        if (Object.keys(update).length > 0) await backend.updateMeta(row.id, update);
        if (localMode && colorChanged) {
          await services.meta.flush();
          const failed = services.meta.store.getState().writeError;
          if (failed) throw new Error(failed);
        }
        patchRow(row.id, (current) => {
          const saved: Partial<VaultRow> = {
            vault_color: row.draftColor,
            max_versions: limitChanged ? limit : current.max_versions,
            vault_labels: labels,
            vaultNote: note,
            metaSaving: false,
          };
          if (noteChanged) saved.vault_note_encrypted = sealedNote === '' ? undefined : sealedNote;
          return saved;
        });
        if (limitChanged) void refreshStorageSummary();
      } catch (error) {
        patchRow(row.id, () => ({ metaSaving: false }));
        setPageError(messageOf(error, LOBBY_TEXTS.saveSettingsFailed));
      }
    },
    [backend, localMode, patchRow, services, refreshStorageSummary],
  );

  const usageRef = useRef(usage);
  usageRef.current = usage;
  const onSaveMeta = useCallback(
    (row: VaultRow) => {
      const current = rowsRef.current.find((r) => r.id === row.id) ?? row;
      const limit = clampMaxVersions(current.draftMaxVersions);
      const stored = usageRef.current.get(current.id)?.version_count ?? 0;
      // The service prunes older versions at once: lowering the limit below what is kept asks first.
      if (!localMode && limit !== storedMaxVersions(current.max_versions) && limit < stored) {
        setPendingLimit({ row: current, limit, stored });
        return;
      }
      void saveSettings(current);
    },
    [localMode, saveSettings],
  );

  const confirmDeletion = async () => {
    if (!deleteTarget) return;
    const { id } = deleteTarget;
    setDeletingId(id);
    try {
      await backend.deleteVault(id);
      if (localMode) services.meta.forgetVault(id);
      setRows((all) => all.filter((r) => r.id !== id));
      void refreshStorageSummary();
      setDeleteTarget(null);
    } catch (error) {
      setPageError(messageOf(error, LOBBY_TEXTS.deleteFailed));
    } finally {
      setDeletingId(null);
    }
  };

  const signOut = () => {
    logout();
    navigate('/login', { replace: true });
  };

  const closeImportMenu = useCallback(() => setImportMenuOpen(false), []);
  const closeNewMenu = useCallback(() => setNewMenuOpen(false), []);
  const importMenuRef = useOutsidePress(importMenuOpen, closeImportMenu);
  const newMenuRef = useOutsidePress(newMenuOpen, closeNewMenu);
  const importMenu = availableImportMenu();
  const noKeys = keys === null;
  const trimmedSearch = listedSearch.trim();
  const dirtyCount = rows.filter((r) => isRowDirty(r, localMode)).length;

  const rowProps = (row: VaultRow) => ({
    map: row,
    usage: usage.get(row.id),
    isLocalMode: localMode,
    renamingId,
    renameValue,
    renaming,
    userLabels,
    activeShareCount: shares[row.id]?.length ?? 0,
    previewState: previews[row.id],
    onNavigate,
    onStartRename,
    onRenameValueChange,
    onRenameConfirm,
    onRenameCancel,
    onOpenHistory,
    onOpenShares,
    onDeleteRequest,
  });

  return (
    <div className="cbn-lobby">
      <LobbyHeader
        username={username}
        localMode={localMode}
        onSettings={() => setSettingsOpen(true)}
        onLogout={signOut}
      />
      <PageTour page="lobby" phone={isPhone} />
      <SettingsDialog open={settingsOpen} onClose={() => setSettingsOpen(false)} initialTab="account" />
      <main className="cbn-lobby__main" aria-busy={loading}>
        <div className="cbn-lobby__title-row">
          <div>
            <h1 className="cbn-lobby__heading">{LOBBY_TEXTS.heading}</h1>
            <p className="cbn-lobby__sub">Every title, note and map is encrypted on this device before it is stored.</p>
          </div>
          <div className="cbn-lobby__actions">
            <div className="cbn-menu-anchor" ref={importMenuRef}>
              <button
                type="button"
                className="cbn-btn cbn-btn--ghost"
                data-tour="import-vault"
                title={LOBBY_TEXTS.importTitle}
                aria-haspopup="menu"
                aria-expanded={importMenuOpen}
                disabled={noKeys || importing !== null}
                onClick={() => {
                  if (tourStep >= 0 && tourStep < 2) tourGoTo(2);
                  setImportMenuOpen((v) => !v);
                }}
              >
                <Upload size={16} />
                {importing ? LOBBY_TEXTS.importing : LOBBY_TEXTS.importLabel}
                <ChevronDown size={14} className="cbn-btn__chevron" />
              </button>
              {importMenuOpen ? (
                <div className="cbn-menu" role="menu">
                  {importMenu.map((entry) => (
                    <button
                      key={entry.label}
                      type="button"
                      role="menuitem"
                      className="cbn-menu__item"
                      onClick={() => {
                        setImportMenuOpen(false);
                        fileInputs.current[entry.format]?.click();
                      }}
                    >
                      <span>{entry.label}</span>
                      <span className="cbn-menu__hint">{entry.extension}</span>
                    </button>
                  ))}
                </div>
              ) : null}
            </div>
            <div className="cbn-menu-anchor" ref={newMenuRef}>
              <button
                type="button"
                className="cbn-btn cbn-btn--primary"
                data-tour="new-vault"
                title={LOBBY_TEXTS.newTitle}
                aria-haspopup="menu"
                aria-expanded={newMenuOpen}
                disabled={noKeys}
                onClick={() => {
                  if (tourStep >= 0 && tourStep < 2) tourGoTo(2);
                  setNewMenuOpen((v) => !v);
                }}
              >
                <Plus size={16} />
                {LOBBY_TEXTS.newLabel}
                <ChevronDown size={14} className="cbn-btn__chevron" />
              </button>
              {newMenuOpen ? (
                <div className="cbn-menu cbn-menu--right cbn-menu--wide" role="menu">
                  {[
                    {
                      key: 'map',
                      Icon: Network,
                      title: LOBBY_TEXTS.mindMap,
                      line: LOBBY_TEXTS.mindMapLine,
                      open: setMapPanel,
                    },
                    {
                      key: 'board',
                      Icon: SquareKanban,
                      title: LOBBY_TEXTS.board,
                      line: LOBBY_TEXTS.boardLine,
                      open: setBoardPanel,
                    },
                  ].map(({ key, Icon, title, line, open }) => (
                    <button
                      key={key}
                      type="button"
                      role="menuitem"
                      className="cbn-menu__item cbn-menu__item--rich"
                      onClick={() => {
                        setNewMenuOpen(false);
                        open((p) => ({ ...p, open: true }));
                      }}
                    >
                      <Icon size={18} className="cbn-menu__icon" />
                      <span>
                        <span className="cbn-menu__title">{title}</span>
                        <span className="cbn-menu__line">{line}</span>
                      </span>
                    </button>
                  ))}
                </div>
              ) : null}
            </div>
          </div>
        </div>

        {IMPORT_FORMATS.map((f) => (
          <input
            key={f.id}
            ref={(el) => {
              fileInputs.current[f.id] = el;
            }}
            type="file"
            hidden
            accept={f.accept}
            data-import-format={f.id}
            onChange={(e) => {
              const file = e.target.files?.[0];
              if (file) void importVaultFile(f.id as ImportFormat, file);
            }}
          />
        ))}

        {importError ? (
          <div className="cbn-alert cbn-alert--danger" role="alert">
            {importError.label}: {importError.message}
          </div>
        ) : null}

        {localMode ? <LocalFolderPanel onChanged={() => void loadVaults()} /> : null}

        {!localMode && (activeShareTotal > 0 || importedIds.size > 0) ? (
          <div className="cbn-filter-cards">
            {activeShareTotal > 0 ? (
              <button
                type="button"
                className={filter === 'outgoing' ? 'cbn-filter-card cbn-filter-card--on' : 'cbn-filter-card'}
                aria-pressed={filter === 'outgoing'}
                onClick={() => setFilter((f) => (f === 'outgoing' ? 'none' : 'outgoing'))}
              >
                <span className="cbn-filter-card__title">{LOBBY_TEXTS.sharingCard}</span>
                <span className="cbn-filter-card__line">
                  {plural(activeShareTotal, 'active share')} across {plural(sharedIds.size, 'vault')}
                  {filter === 'outgoing' ? LOBBY_TEXTS.showing : LOBBY_TEXTS.clickToShow}
                </span>
              </button>
            ) : null}
            {importedIds.size > 0 ? (
              <button
                type="button"
                className={filter === 'imported' ? 'cbn-filter-card cbn-filter-card--on' : 'cbn-filter-card'}
                aria-pressed={filter === 'imported'}
                onClick={() => setFilter((f) => (f === 'imported' ? 'none' : 'imported'))}
              >
                <span className="cbn-filter-card__title">{LOBBY_TEXTS.sharedWithMe}</span>
                <span className="cbn-filter-card__line">
                  {plural(importedIds.size, 'vault')} imported from a share
                  {filter === 'imported' ? LOBBY_TEXTS.showing : LOBBY_TEXTS.clickToShow}
                </span>
              </button>
            ) : null}
          </div>
        ) : null}

        {storage ? (
          <section className="cbn-storage" aria-label={LOBBY_TEXTS.storageHeading}>
            <span className="cbn-storage__label">{LOBBY_TEXTS.storageHeading}</span>
            <span className="cbn-storage__value">
              <strong>{decimalByteSize(storage.total_bytes)}</strong>
              {localMode ? LOBBY_TEXTS.storagePhraseLocal : LOBBY_TEXTS.storagePhraseServer}
            </span>
            <span className="cbn-storage__facts">
              {plural(storage.vaults.length, 'vault')}
              {isServiceSummary(storage) && storage.attachment_count > 0
                ? ` · ${plural(storage.attachment_count, 'attached file')} using ${decimalByteSize(storage.attachment_bytes)}`
                : ''}
            </span>
          </section>
        ) : null}
        {storageError !== null ? (
          <div className="cbn-alert cbn-alert--warning" role="status">
            {LOBBY_TEXTS.storageUnavailable}
            {storageError}
          </div>
        ) : null}

        {mapPanel.open ? (
          <CreatePanel
            heading={LOBBY_TEXTS.newVaultPanel}
            placeholder={LOBBY_TEXTS.vaultNamePlaceholder}
            createLabel={LOBBY_TEXTS.create}
            name={mapPanel.name}
            busy={mapPanel.busy}
            error={mapPanel.error}
            errorHeading={LOBBY_TEXTS.createFailed}
            onName={(name) => setMapPanel((p) => ({ ...p, name }))}
            onCreate={() => void createMap()}
            onCancel={() => setMapPanel((p) => ({ ...p, open: false, error: null }))}
          />
        ) : null}
        {boardPanel.open ? (
          <CreatePanel
            heading={LOBBY_TEXTS.newBoardPanel}
            placeholder={LOBBY_TEXTS.boardNamePlaceholder}
            createLabel={LOBBY_TEXTS.createBoard}
            name={boardPanel.name}
            busy={boardPanel.busy}
            error={boardPanel.error}
            onName={(name) => setBoardPanel((p) => ({ ...p, name }))}
            onCreate={() => void createBoard()}
            onCancel={() => setBoardPanel((p) => ({ ...p, open: false, error: null }))}
          />
        ) : null}

        {pageError !== null ? (
          <div className="cbn-alert cbn-alert--danger" role="alert">
            {pageError}
          </div>
        ) : null}
        {metaWriteError !== null ? (
          <div className="cbn-alert cbn-alert--danger" role="alert">
            {metaWriteError}
          </div>
        ) : null}
        {metaHydrationError === LOBBY_META_TEXTS.recordUnreadable ? (
          <div className="cbn-alert cbn-alert--warning" role="status">
            {metaHydrationError}
          </div>
        ) : null}
        {notice !== null ? (
          <div className="cbn-alert cbn-alert--success" role="status">
            {notice}
          </div>
        ) : null}

        {listed && rows.length > 0 ? (
          <div className="cbn-toolbar">
            <label className="cbn-search">
              <Search size={16} className="cbn-search__icon" aria-hidden />
              <input
                type="search"
                className="cbn-input cbn-search__input"
                placeholder={LOBBY_TEXTS.searchPlaceholder}
                aria-label={LOBBY_TEXTS.searchPlaceholder}
                value={search}
                onChange={(e) => setSearch(e.target.value)}
              />
              {search !== '' ? (
                <button
                  type="button"
                  className="cbn-search__clear"
                  title={LOBBY_TEXTS.clearSearch}
                  aria-label={LOBBY_TEXTS.clearSearch}
                  onClick={() => setSearch('')}
                >
                  <X size={14} />
                </button>
              ) : null}
            </label>
            {dirtyCount > 0 ? (
              <span className="cbn-tag-unsaved">{plural(dirtyCount, 'vault')} with unsaved settings</span>
            ) : null}
            {!isPhone ? (
              <div className="cbn-view-toggle" data-tour="view-toggle" role="group" aria-label="View">
                <button
                  type="button"
                  title={LOBBY_TEXTS.gridView}
                  aria-label={LOBBY_TEXTS.gridView}
                  aria-pressed={view === 'grid'}
                  className={view === 'grid' ? 'cbn-view-toggle__btn cbn-view-toggle__btn--on' : 'cbn-view-toggle__btn'}
                  onClick={() => chooseView('grid')}
                >
                  <LayoutGrid size={16} />
                </button>
                <button
                  type="button"
                  title={LOBBY_TEXTS.tableView}
                  aria-label={LOBBY_TEXTS.tableView}
                  aria-pressed={view === 'table'}
                  className={
                    view === 'table' ? 'cbn-view-toggle__btn cbn-view-toggle__btn--on' : 'cbn-view-toggle__btn'
                  }
                  onClick={() => chooseView('table')}
                >
                  <List size={16} />
                </button>
              </div>
            ) : null}
          </div>
        ) : null}

        {listed && trimmedSearch !== '' ? (
          <p className="cbn-result-line" role="status">
            {visible.length === 0
              ? `No vaults match "${listedSearch}"`
              : `${visible.length} of ${plural(rows.length, 'vault')}`}
          </p>
        ) : null}

        {loading ? (
          <div className="cbn-lobby__loading" role="status">
            <span className="cbn-spinner" aria-hidden />
            {LOBBY_TEXTS.loading}
          </div>
        ) : !listed ? null : rows.length === 0 ? (
          <section className="cbn-empty">
            <div className="cbn-empty__art" aria-hidden>
              <Network size={40} />
            </div>
            <h2 className="cbn-empty__title">{LOBBY_TEXTS.empty}</h2>
            <p className="cbn-empty__text">
              Start a mind map from scratch, or bring one in from Markdown or a Cobaltnest file.
            </p>
            <div className="cbn-empty__actions">
              <button
                type="button"
                className="cbn-btn cbn-btn--primary"
                disabled={noKeys}
                onClick={() => setMapPanel((p) => ({ ...p, open: true }))}
              >
                <Plus size={16} /> {LOBBY_TEXTS.createFirst}
              </button>
              <button
                type="button"
                className="cbn-btn cbn-btn--ghost"
                disabled={noKeys}
                onClick={() => setImportMenuOpen(true)}
              >
                <Upload size={16} /> {LOBBY_TEXTS.importExisting}
              </button>
            </div>
          </section>
        ) : visible.length === 0 ? (
          <section className="cbn-empty cbn-empty--small">
            <p>{LOBBY_TEXTS.noMatch}</p>
            <button type="button" className="cbn-link" onClick={() => setSearch('')}>
              {LOBBY_TEXTS.clearSearch}
            </button>
          </section>
        ) : view === 'table' ? (
          <div className="cbn-table-wrap">
            <table className="cbn-vault-table">
              <thead>
                <tr>
                  <th aria-label="Colour" className="cbn-vault-row__strip" />
                  <th>Preview</th>
                  <th>Name</th>
                  <th className="cbn-hide-below-sm">Updated</th>
                  <th className="cbn-hide-below-lg">Stats</th>
                  <th className="cbn-th-actions">Actions</th>
                </tr>
              </thead>
              <tbody>
                {drawnRows.map((row) => (
                  <VaultTableRow key={row.id} {...rowProps(row)} />
                ))}
              </tbody>
            </table>
          </div>
        ) : (
          <div className={isPhone ? 'cbn-vault-grid cbn-vault-grid--compact' : 'cbn-vault-grid'}>
            {drawnRows.map((row) => (
              <VaultCard
                key={row.id}
                {...rowProps(row)}
                previewPanelStyle={styles.panel}
                previewOverlayStyle={styles.overlay}
                previewOverlayBadgeStyle={styles.badge}
                onSetDraftColor={onSetDraftColor}
                onSetDraftNote={onSetDraftNote}
                onSetDraftLabels={onSetDraftLabels}
                onSetDraftMaxVersions={onSetDraftMaxVersions}
                onUpdateUserLabelColor={updateLabelColor}
                onAddUserLabel={addLabel}
                onSaveMeta={onSaveMeta}
                compact={isPhone}
              />
            ))}
          </div>
        )}
      </main>

      {historyId !== null && !localMode ? (
        <div
          className="cbn-overlay"
          onMouseDown={(e) => {
            if (e.target === e.currentTarget) setHistoryId(null);
          }}
        >
          <Suspense fallback={<span className="cbn-spinner" aria-hidden />}>
            <VersionHistoryPanel
              className="mm-version-panel--modal"
              vaultId={historyId}
              loadingVersionId={null}
              onClose={() => setHistoryId(null)}
              onLoad={(version) => {
                const id = historyId;
                setHistoryId(null);
                navigate(`/vaults/${encodeURIComponent(id)}?version_id=${encodeURIComponent(version.version_id)}`);
              }}
              onDeleteVersion={async (versionId) => {
                await services.deleteVersion(historyId, versionId);
                void refreshStorageSummary();
              }}
            />
          </Suspense>
        </div>
      ) : null}

      <ConfirmDialog
        open={deleteTarget !== null}
        title={LOBBY_TEXTS.deleteTitle}
        message={deleteMessage(deleteTarget?.title)}
        confirmLabel={LOBBY_TEXTS.deleteConfirm}
        cancelLabel={LOBBY_TEXTS.deleteCancel}
        danger
        busy={deletingId !== null}
        onConfirm={() => void confirmDeletion()}
        onClose={() => {
          if (deletingId === null) setDeleteTarget(null);
        }}
      />
      <ConfirmDialog
        open={pendingLimit !== null}
        title={LOBBY_TEXTS.limitLowerTitle}
        message={pendingLimit ? lowerLimitMessage(pendingLimit.limit, pendingLimit.stored) : ''}
        confirmLabel={LOBBY_TEXTS.limitLowerConfirm}
        cancelLabel={LOBBY_TEXTS.limitLowerCancel}
        danger
        onConfirm={() => {
          const pending = pendingLimit;
          setPendingLimit(null);
          if (pending) void saveSettings(pending.row);
        }}
        onClose={() => setPendingLimit(null)}
      />

      {noKeys ? <UnlockModal onUnlocked={() => undefined} /> : null}
    </div>
  );
}
