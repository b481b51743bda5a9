// The page of one map vault: opens it (record, title, key material, content),
// hands the document to the editor, saves it under a fresh document key,
// renames it, shows its versions and, with the offline backend, its sync state.
// What the map holds now it reads from the editor's session, never a copy.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { useNavigate, useParams, useSearchParams } from 'react-router-dom';
import {
  attachmentsApi,
  mindmapsApi,
  publicationApi,
  type AttachmentRecord,
  type BrandRecord,
  type PublicationRecord,
  type ShareRecord,
  type VersionRecord,
} from '../api';
import { decryptTitle, encryptTitle, type StoredMapDocument } from '../crypto';
import type { ExportFormat } from '../exchange/formats';
import type { MapDocument, MapEditorSession } from '../map';
import { UnlockModal } from '../account/auth';
import { isInstalledApp, useAuthStore, useLeaveGuard, useModeStore, useThemeStore, useUnsavedWork } from '../shell';
import { PageTour } from '../account/onboarding';
import { PublishTab } from '../sharing/publishing';
import { ShareTab } from '../sharing/shares';
import { SettingsDialog } from '../settings';
import { ConfirmDialog } from '../ui';
import { localDateTime, type RoadDeps, type VersionClient } from '../vault/roads';
import { VersionHistoryPanel } from '../vault/versions';
import {
  getOfflineVaultBackend,
  getVaultBackend,
  INITIAL_SYNC_STATUS,
  type ConflictChoice,
  type OfflineVaultBackend,
  type SyncStatus,
  type VaultBackend,
} from '../vault/backends';
import { MapEditor, type LinkableVault, type MapEditorHandle } from './MapEditor';
import { mergeDocumentAttachments, nodeAttachmentRefs } from './page/attachmentMerge';
import { exportMap } from './page/exportMap';
import { useAttachmentOperations } from './page/useAttachmentOperations';
import { listLinkableVaults } from './page/linkableVaults';
import { loadVersionDocument } from './page/loadVersionDocument';
import { EDITOR_TEXTS, SAVED_MESSAGE_MS, SYNCED_BANNER_MS, VERSION_LOADED_MESSAGE_MS } from './page/messages';
import { openVaultDocument } from './page/openVaultDocument';
import { errorText, useLatest } from '../shared';
import { isUnreachable } from './page/roadErrors';
import { parkVaultDocument } from './page/parkVaultDocument';
import { saveVaultDocument } from './page/saveVaultDocument';
import { queueVaultPreviews, saveLocalVaultPreview } from '../vault/meta';
import { isAllSynced } from './page/syncBanner';
import { SyncStatusBanner } from './page/SyncStatusBanner';
import { saveExportFile } from '../exchange/saving';
import {
  AttachmentPreviewDialog,
  EncryptedVaultDialog,
  nodeOptionsOf,
  recordAsNodeAttachment,
  useAttachmentPreview,
  VAULT_FILES_TABS,
  type VaultFilesTab,
} from '../vault/files';
import { showToast } from './keyboard';
import './page/editorFrame.css';

const versionClient: VersionClient = {
  listVersions: (id) => mindmapsApi.listVersions(id),
  downloadVersionBlob: (id, versionId) => mindmapsApi.downloadBlob(id, versionId),
};

interface VaultData {
  /** The vault these lists belong to: another vault's files never merge into this one. */
  vaultId: string;
  attachments: AttachmentRecord[];
  shares: ShareRecord[];
  publication: PublicationRecord | null;
  error: string | null;
}

const NO_VAULT_DATA: VaultData = { vaultId: '', attachments: [], shares: [], publication: null, error: null };

/** A value of the editor's session, read again whenever the session changes (null before the editor exists). */
function useSessionValue<T>(session: MapEditorSession | null, read: (session: MapEditorSession) => T, none: T): T {
  const subscribe = useCallback((onChange: () => void) => session?.subscribe(onChange) ?? (() => {}), [session]);
  return useSyncExternalStore(subscribe, () => (session ? read(session) : none));
}

function useOnline(): boolean {
  const [online, setOnline] = useState(() => navigator.onLine);
  useEffect(() => {
    const on = () => setOnline(true);
    const off = () => setOnline(false);
    window.addEventListener('online', on);
    window.addEventListener('offline', off);
    return () => {
      window.removeEventListener('online', on);
      window.removeEventListener('offline', off);
    };
  }, []);
  return online;
}

export default function EditorPage() {
  const { id: vaultId = '' } = useParams();
  const [query] = useSearchParams();
  const navigate = useNavigate();
  const keys = useAuthStore((s) => s.sessionKeys);
  const storageMode = useModeStore((s) => s.mode);
  const localMode = storageMode === 'local';

  const offlineBackend: OfflineVaultBackend | null = useMemo(
    () => (!localMode && isInstalledApp() ? getOfflineVaultBackend() : null),
    [localMode],
  );
  const backend: VaultBackend = useMemo(
    () => offlineBackend ?? getVaultBackend(localMode ? 'local' : 'server'),
    [offlineBackend, localMode],
  );
  const versions = localMode ? null : versionClient;
  const deps: RoadDeps | null = useMemo(
    () => (keys ? { backend, versions: localMode ? null : versionClient, keys } : null),
    [backend, keys, localMode],
  );

  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [renaming, setRenaming] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saveMsg, setSaveMsg] = useState<string | null>(null);
  const [titleDraft, setTitleDraft] = useState('');
  const [savedTitle, setSavedTitle] = useState('');
  const [initialDoc, setInitialDoc] = useState<StoredMapDocument | null>(null);
  // Whether the initial document is what the vault stores now (not an older version to restore).
  const [initialIsStored, setInitialIsStored] = useState(true);
  // The editor's session: the map as it is now and its selection, which the vault dialog and the exports read.
  const [session, setSession] = useState<MapEditorSession | null>(null);
  const editor = useRef<MapEditorHandle>(null);
  const [unreadable, setUnreadable] = useState(false);
  const [versionLabel, setVersionLabel] = useState('');
  const [versionTooltip, setVersionTooltip] = useState('');
  const [versionSavedAt, setVersionSavedAt] = useState<string | null>(null);
  const [vaultData, setVaultData] = useState<VaultData>(NO_VAULT_DATA);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [loadingVersionId, setLoadingVersionId] = useState<string | null>(null);
  const [editorKey, setEditorKey] = useState(0);
  const [pending, setPending] = useState(false);
  const [versionToConfirm, setVersionToConfirm] = useState<VersionRecord | null>(null);
  const [linkable, setLinkable] = useState<LinkableVault[]>([]);
  const [linkableLoading, setLinkableLoading] = useState(false);
  const secureQuery = query.get('secure');
  const [secureTab, setSecureTab] = useState<VaultFilesTab | null>(() =>
    VAULT_FILES_TABS.includes(secureQuery as VaultFilesTab) ? (secureQuery as VaultFilesTab) : null,
  );
  const [brand, setBrand] = useState<BrandRecord | null>(null);
  // The account brand is read once the dialog opens, for the publish tab's choice.
  const dialogOpen = secureTab !== null;
  useEffect(() => {
    if (!dialogOpen || localMode || brand) return;
    let live = true;
    publicationApi
      .getBrand()
      .then((record) => live && setBrand(record))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [dialogOpen, localMode, brand]);
  const [vaultDataLoading, setVaultDataLoading] = useState(false);

  // Short messages clear themselves; a newer message is not cleared by an older timer.
  const messageSeq = useRef(0);
  const flash = useCallback((text: string, ms: number) => {
    const seq = ++messageSeq.current;
    setSaveMsg(text);
    setTimeout(() => {
      if (messageSeq.current === seq) setSaveMsg(null);
    }, ms);
  }, []);

  // Opening: on arrival, on a new vault id, and once keys exist (after an unlock).
  const hasKeys = keys !== null;
  const openSeq = useRef(0);
  useEffect(() => {
    if (!deps || !vaultId) return;
    const seq = ++openSeq.current;
    const requested = query.get('version_id');
    setLoading(true);
    setError(null);
    setInitialDoc(null);
    openVaultDocument(deps, vaultId, requested)
      .then((opened) => {
        if (openSeq.current !== seq) return;
        setTitleDraft(opened.title);
        setSavedTitle(opened.title);
        setInitialDoc(opened.document);
        setInitialIsStored(
          !opened.recoveredFromVersion && !(requested && versions && requested !== opened.record.minio_version_id),
        );
        setUnreadable(opened.unreadable);
        setVersionLabel(opened.versionLabel);
        setVersionTooltip(opened.versionTooltip);
        setVersionSavedAt(opened.record.updated_at);
        setEditorKey((k) => k + 1);
        if (opened.unreadable) setError(EDITOR_TEXTS.unreadableDocument);
      })
      .catch((e: unknown) => {
        if (openSeq.current === seq) setError(errorText(e, EDITOR_TEXTS.loadFailed));
      })
      .finally(() => {
        if (openSeq.current === seq) setLoading(false);
      });
    // The version asked for is read when the vault opens, not followed afterwards.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [vaultId, hasKeys, backend]);

  // Files, shares and publication of the vault (service only).
  const loadVaultData = useCallback(async () => {
    if (localMode || !vaultId) return;
    setVaultDataLoading(true);
    try {
      const [attachments, shares, publication] = await Promise.all([
        attachmentsApi.listAttachments(vaultId),
        attachmentsApi.listShares(vaultId),
        publicationApi.get(vaultId).catch(() => null),
      ]);
      setVaultData({ vaultId, attachments, shares, publication, error: null });
    } catch (e) {
      setVaultData((d) => ({
        ...(d.vaultId === vaultId ? d : NO_VAULT_DATA),
        vaultId,
        error: errorText(e, EDITOR_TEXTS.vaultDataFailed),
      }));
    } finally {
      setVaultDataLoading(false);
    }
  }, [localMode, vaultId]);
  // Each opening of the vault dialog reloads its lists.
  const openSecurePanel = useCallback(
    (tab: VaultFilesTab) => {
      setSecureTab(tab);
      void loadVaultData();
    },
    [loadVaultData],
  );
  useEffect(() => {
    if (hasKeys) void loadVaultData();
  }, [hasKeys, loadVaultData]);

  const attachmentRefs = useMemo(
    () => (localMode || vaultData.vaultId !== vaultId ? {} : nodeAttachmentRefs(vaultData.attachments)),
    [localMode, vaultId, vaultData],
  );
  // The map as it is now, with the service's references merged in.
  const tree = useSessionValue(session, (s) => s.tree, null);
  const selectedNodeId = useSessionValue(session, (s) => s.selectedId, 'root');
  const currentDoc = useMemo(
    () =>
      session && tree ? mergeDocumentAttachments(session.buildMapDocument({ shareTree: true }), attachmentRefs) : null,
    [session, tree, attachmentRefs],
  );

  const titleChanged = titleDraft.trim() !== savedTitle;

  const files = useAttachmentOperations({
    vaultId,
    masterKey: keys?.masterKey ?? null,
    localMode,
    selectedNodeId,
    currentRoot: currentDoc?.root ?? null,
    records: vaultData.vaultId === vaultId ? vaultData.attachments : [],
    setRecordNode: (id, nodeId) =>
      setVaultData((d) => ({
        ...d,
        attachments: d.attachments.map((a) => (a.id === id ? { ...a, node_id: nodeId } : a)),
      })),
    reloadLists: loadVaultData,
    flash,
  });
  const { operations } = files;
  const dialogFiles = useMemo(
    () =>
      (vaultData.vaultId === vaultId ? vaultData.attachments : []).filter((a) => {
        const role = a.encryption_meta?.duskfold_role;
        return role !== 'preview' && role !== 'vault_preview';
      }),
    [vaultData, vaultId],
  );
  const dialogPreview = useAttachmentPreview({
    fetchContent: (file) => operations.fetchNodeAttachmentContent(file),
    saveAttachment: (file) => operations.openNodeAttachment(file),
    saveFile: (blob, name) => saveExportFile(blob, name),
    toast: showToast,
  });
  // Every node is listed for the dialog's pickers: only while it is open, as
  // a large map must not be walked after each change.
  const nodeOptions = useMemo(
    () => (dialogOpen && currentDoc ? nodeOptionsOf(currentDoc.root) : []),
    [dialogOpen, currentDoc],
  );

  const currentDocRef = useLatest(currentDoc);
  const onExport = useCallback(
    (format: ExportFormat, baseName: string) => {
      const root = currentDocRef.current?.root;
      if (!root) return Promise.reject(new Error(EDITOR_TEXTS.loadFailed));
      return exportMap({ format, baseName, pageTitle: titleDraft, versionLabel, root });
    },
    [titleDraft, versionLabel, currentDocRef],
  );

  const onSave = useCallback(
    async (document: MapDocument, title: string): Promise<boolean> => {
      if (!deps || !vaultId) return false;
      setSaving(true);
      setError(null);
      setSaveMsg(null);
      try {
        const saved = await saveVaultDocument(deps, { vaultId, document, title: title ?? titleDraft });
        // The lobby's pictures follow the save in the background; they never hold up "Saved".
        if (localMode) {
          if (saved.record) void saveLocalVaultPreview(vaultId, saved.record.updated_at, document);
        } else {
          void queueVaultPreviews(vaultId, document, deps.keys).catch(() => undefined);
        }
        setSavedTitle(saved.title);
        if (saved.versionLabel) setVersionLabel(saved.versionLabel);
        if (saved.versionTooltip) setVersionTooltip(saved.versionTooltip);
        if (saved.record) setVersionSavedAt(saved.record.updated_at);
        setUnreadable(false);
        flash(EDITOR_TEXTS.saved, SAVED_MESSAGE_MS);
        return true;
      } catch (e) {
        if (isUnreachable(e)) {
          const retrying = useThemeStore.getState().autosaveMode !== 'never';
          setError(retrying ? EDITOR_TEXTS.unreachableRetrying : EDITOR_TEXTS.unreachableManual);
        } else {
          setError(errorText(e, EDITOR_TEXTS.saveFailed));
        }
        return false;
      } finally {
        setSaving(false);
      }
    },
    [deps, vaultId, titleDraft, flash, localMode],
  );

  const onRenameTitle = useCallback(async () => {
    const title = titleDraft.trim();
    if (!title || !keys || !vaultId) return;
    setRenaming(true);
    try {
      await backend.updateMeta(vaultId, { title_encrypted: await encryptTitle(title, keys.masterKey) });
      setSavedTitle(title);
      flash(EDITOR_TEXTS.renamed, SAVED_MESSAGE_MS);
    } catch (e) {
      setError(errorText(e, EDITOR_TEXTS.renameFailed));
    } finally {
      setRenaming(false);
    }
  }, [titleDraft, keys, vaultId, backend, flash]);

  const loadVersion = useCallback(
    async (version: VersionRecord) => {
      if (!keys || !vaultId || !version.eph_classical_public) return;
      setLoadingVersionId(version.version_id);
      setError(null);
      try {
        const loaded = await loadVersionDocument({ keys, versions: versionClient }, vaultId, version);
        setInitialDoc(loaded.document);
        setInitialIsStored(Boolean(version.is_latest));
        setUnreadable(loaded.unreadable);
        setEditorKey((k) => k + 1);
        setHistoryOpen(false);
        if (loaded.unreadable) setError(EDITOR_TEXTS.unreadableDocument);
        if (!version.is_latest) {
          const when = version.saved_at ?? version.last_modified ?? '';
          flash(`${EDITOR_TEXTS.loadedVersionFrom}${localDateTime(when)}`, VERSION_LOADED_MESSAGE_MS);
        }
      } catch (e) {
        setError(errorText(e, EDITOR_TEXTS.versionLoadFailed));
      } finally {
        setLoadingVersionId(null);
      }
    },
    [keys, vaultId, flash],
  );

  // Loading a version over unsaved edits asks first.
  const onLoadVersion = useCallback(
    (version: VersionRecord) => {
      if (pending) setVersionToConfirm(version);
      else void loadVersion(version);
    },
    [pending, loadVersion],
  );

  const deleteVersion = useCallback((versionId: string) => mindmapsApi.deleteVersion(vaultId, versionId), [vaultId]);

  // Leaving with unsaved or failed changes asks first.
  const unsaved = pending || saving;
  // Before an automatic sign-out: save, or keep the change sealed in the device's queue.
  useUnsavedWork(`editor:${vaultId}`, unsaved, {
    save: () => editor.current?.save() ?? Promise.resolve(false),
    park: async () => {
      const document = editor.current?.storedDocument();
      if (!document || !keys) return;
      if (localMode) throw new Error('the local store keeps no queue');
      const offline = getOfflineVaultBackend();
      await parkVaultDocument(
        { keys, keep: (id, record, sealed) => offline.keepSave(id, record, sealed) },
        { vaultId, document, title: titleDraft },
      );
    },
  });
  const leave = useLeaveGuard(unsaved, {
    title: EDITOR_TEXTS.leaveTitle,
    message: EDITOR_TEXTS.leaveMessage,
    confirm: EDITOR_TEXTS.leaveConfirm,
    cancel: EDITOR_TEXTS.leaveCancel,
  });
  const leaveTo = leave.leaveTo;

  const requestLinkableVaults = useCallback(async () => {
    if (!keys) return;
    setLinkableLoading(true);
    try {
      setLinkable(
        await listLinkableVaults(
          () => backend.listVaults(),
          (sealed) => decryptTitle(sealed, keys.masterKey),
        ),
      );
    } finally {
      setLinkableLoading(false);
    }
  }, [backend, keys]);

  // Sync state of the offline backend.
  const online = useOnline();
  const [syncStatus, setSyncStatus] = useState<SyncStatus>(INITIAL_SYNC_STATUS);
  const [allSynced, setAllSynced] = useState(false);
  useEffect(() => {
    if (!offlineBackend) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = offlineBackend.onStatusChange((status) => {
      setSyncStatus(status);
      if (isAllSynced(status)) {
        setAllSynced(true);
        clearTimeout(timer);
        timer = setTimeout(() => setAllSynced(false), SYNCED_BANNER_MS);
      } else {
        setAllSynced(false);
      }
    });
    return () => {
      stop();
      clearTimeout(timer);
    };
  }, [offlineBackend]);
  useEffect(() => {
    if (offlineBackend && online) void offlineBackend.drainSyncQueue();
  }, [offlineBackend, online]);
  const resolveConflict = useCallback(
    (id: string, choice: ConflictChoice) => void offlineBackend?.resolveConflict(id, choice),
    [offlineBackend],
  );

  const dialogs = (
    <>
      <ConfirmDialog
        open={versionToConfirm !== null}
        title={EDITOR_TEXTS.discardForVersionTitle}
        message={EDITOR_TEXTS.discardForVersionMessage}
        confirmLabel={EDITOR_TEXTS.discardForVersionConfirm}
        cancelLabel={EDITOR_TEXTS.discardForVersionCancel}
        danger
        onConfirm={() => {
          const version = versionToConfirm;
          setVersionToConfirm(null);
          if (version) void loadVersion(version);
        }}
        onClose={() => setVersionToConfirm(null)}
      />
      {leave.element}
    </>
  );

  if (!keys) {
    // Only the unlock dialog: the vault opens once it has restored the keys.
    return <UnlockModal onUnlocked={() => {}} />;
  }

  if (loading) {
    return (
      <main className="cbn-editor-page">
        <div className="cbn-editor-page__loading" role="status">
          <div className="cbn-spinner" />
          <span>{EDITOR_TEXTS.decrypting}</span>
        </div>
      </main>
    );
  }

  if (!initialDoc) {
    // Without a document nothing is shown to edit, so nothing can be saved over the vault.
    return (
      <main className="cbn-editor-page">
        <div className="cbn-editor-page__failed" role="alert">
          <p>{error ?? EDITOR_TEXTS.loadFailed}</p>
          <button type="button" className="mm-btn mm-btn--primary" onClick={() => navigate('/vaults')}>
            {EDITOR_TEXTS.backToVaults}
          </button>
        </div>
      </main>
    );
  }

  return (
    <main className="cbn-editor-page">
      <PageTour page="editor" />
      <SettingsDialog open={settingsOpen} onClose={() => setSettingsOpen(false)} initialTab="appearance" />
      <MapEditor
        key={editorKey}
        handle={editor}
        vaultId={vaultId}
        initialTree={initialDoc}
        externalNodeAttachments={attachmentRefs}
        title={{
          text: titleDraft,
          onChange: setTitleDraft,
          changed: titleChanged,
          onRename: () => void onRenameTitle(),
          renaming,
        }}
        save={{
          onSave,
          saving,
          message: saveMsg,
          error,
          initialIsStored,
          autosaveBlocked: unreadable,
        }}
        version={{
          label: versionLabel,
          tooltip: versionTooltip,
          savedAt: versionSavedAt,
          onShowHistory: versions ? () => setHistoryOpen((open) => !open) : undefined,
          historyOpen,
        }}
        files={{
          onNodeFileDrop: (nodeId, picked) => operations.uploadNodeFiles(nodeId, picked),
          onOpenNodeAttachment: (file) => operations.openNodeAttachment(file),
          onFetchNodeAttachmentContent: (file) => operations.fetchNodeAttachmentContent(file),
          onDeleteNodeAttachment: (file) => operations.deleteNodeAttachment(file),
          onCopyNodeAttachment: (file, nodeId) => operations.copyNodeAttachment(file, nodeId),
          onLoadNodeAttachmentPreview: (file) => operations.loadNodeAttachmentPreview(file),
        }}
        vaultLinks={{
          linkableVaults: linkable,
          linkableVaultsLoading: linkableLoading,
          onRequestLinkableVaults: () => void requestLinkableVaults(),
          onOpenVaultLink: (id) => leaveTo(`/vaults/${encodeURIComponent(id)}`),
        }}
        onBack={() => leaveTo('/vaults')}
        onSession={setSession}
        onPendingChange={setPending}
        onOpenSecurePanel={localMode ? undefined : openSecurePanel}
        onExport={onExport}
        onOpenSettings={() => setSettingsOpen(true)}
      >
        {offlineBackend && (
          <SyncStatusBanner
            status={syncStatus}
            online={online}
            allSynced={allSynced}
            onResolveConflict={resolveConflict}
            onRetry={() => void offlineBackend.drainSyncQueue()}
            onDiscard={(id) => void offlineBackend.discardChanges(id)}
          />
        )}
        {versions && historyOpen && (
          <VersionHistoryPanel
            vaultId={vaultId}
            className="mm-version-panel--overlay"
            onClose={() => setHistoryOpen(false)}
            onLoad={onLoadVersion}
            loadingVersionId={loadingVersionId}
            onDeleteVersion={deleteVersion}
          />
        )}
      </MapEditor>
      {!localMode && (
        <EncryptedVaultDialog
          open={secureTab !== null}
          initialTab={secureTab ?? 'attachments'}
          attachments={dialogFiles}
          shares={vaultData.vaultId === vaultId ? vaultData.shares : []}
          selectedNodeId={selectedNodeId}
          nodeOptions={nodeOptions}
          loading={vaultDataLoading}
          error={files.filesError ?? (vaultData.vaultId === vaultId ? vaultData.error : null)}
          uploadState={files.upload}
          onClose={() => setSecureTab(null)}
          onRefresh={() => void loadVaultData()}
          onUploadFiles={(picked) => void operations.uploadVaultFiles(picked)}
          onDownloadAttachment={(record) => void operations.downloadVaultAttachment(record)}
          onDeleteAttachment={(record) => void operations.deleteVaultAttachment(record)}
          onAssignAttachmentNode={(record, nodeId) => void operations.assignAttachmentNode(record, nodeId)}
          onPreviewAttachment={(record) => void dialogPreview.openAttachment(recordAsNodeAttachment(record))}
          sharesTab={
            <ShareTab
              vaultId={vaultId}
              document={currentDoc}
              titleField={titleDraft}
              savedTitle={savedTitle || null}
              attachments={dialogFiles}
              shares={vaultData.vaultId === vaultId ? vaultData.shares : []}
              masterKey={keys?.masterKey ?? null}
              localMode={localMode}
              loading={vaultDataLoading}
              onReload={() => loadVaultData()}
              onStatus={(message) => showToast(message)}
            />
          }
          publishTab={
            <PublishTab
              vaultId={vaultId}
              document={currentDoc}
              titleField={titleDraft}
              savedTitle={savedTitle || null}
              attachments={dialogFiles}
              publication={vaultData.vaultId === vaultId ? vaultData.publication : null}
              brand={brand}
              masterKey={keys?.masterKey ?? null}
              localMode={localMode}
              loading={vaultDataLoading}
              onReload={() => loadVaultData()}
              onStatus={(message) => showToast(message)}
            />
          }
        />
      )}
      <AttachmentPreviewDialog
        state={dialogPreview.state}
        onDownload={() => void dialogPreview.download()}
        onClose={dialogPreview.close}
      />
      {dialogs}
    </main>
  );
}
