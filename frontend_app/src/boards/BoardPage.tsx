// The page of one board vault: opens it (record, title, key material,
// content), hands the document to the editing view, saves every change
// sealed under a fresh document key by the autosave setting (two seconds
// after the last change by default), asks before leaving unsaved work,
// stores the pictures and PDFs placed on it, and files a lobby picture after
// each save.
import { errorText, useLatest } from '../shared';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { mindmapsApi, type VersionRecord } from '../api';
import { UnlockModal } from '../account/auth';
import { serviceAttachmentClient } from '../vault/attachments';
import { getLocalAttachment, saveLocalAttachment } from '../desktop';
import { useAuthStore, useLeaveGuard, useModeStore, useUnsavedWork } from '../shell';
import { ConfirmDialog } from '../ui';
import { localDateTime, type RoadDeps, type VersionClient } from '../vault/roads';
import { getOfflineVaultBackend, getVaultBackend } from '../vault/backends';
import { VersionHistoryPanel } from '../vault/versions';
import { newBoardDocument, type BoardDocument } from './boardDocument';
import {
  discardBoardFile,
  resolveBoardFiles,
  storeBoardPdf,
  storeBoardPicture,
  type BoardFileDeps,
} from './page/boardFiles';
import { uploadBoardPreview } from './page/boardPreview';
import {
  BOARD_MISSING_MESSAGE,
  BOARD_PAGE_TEXTS as T,
  DISCARD_FOR_VERSION,
  LEAVE_UNSAVED,
  SAVED_MESSAGE_MS,
  VERSION_LOADED_MESSAGE_MS,
} from './page/messages';
import { openBoard, openBoardVersion } from './page/openBoard';
import { renderPdfThumbnail } from './page/renderPdfThumbnail';
import { sealBoard, saveBoard } from './page/saveBoard';
import { useBoardSave } from './page/useBoardSave';
import { BoardCanvas, type BoardCanvasHandle } from './view/BoardCanvas';

const versionClient: VersionClient = {
  listVersions: (id) => mindmapsApi.listVersions(id),
  downloadVersionBlob: (id, versionId) => mindmapsApi.downloadBlob(id, versionId),
};

function countsOf(document: BoardDocument): { items: number; pictures: number } {
  return { items: document.cards.length, pictures: document.cards.filter((c) => c.type === 'image').length };
}

/** One visit per board: another board's address starts afresh, so no save of one board reaches another. */
export default function BoardPage() {
  const { id: vaultId = '' } = useParams();
  return <BoardVisit key={vaultId} vaultId={vaultId} />;
}

function BoardVisit({ vaultId }: { vaultId: string }) {
  const navigate = useNavigate();
  const keys = useAuthStore((s) => s.sessionKeys);
  const localMode = useModeStore((s) => s.mode) === 'local';
  const backend = useMemo(() => getVaultBackend(localMode ? 'local' : 'server'), [localMode]);

  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [saveMsg, setSaveMsg] = useState<string | null>(null);
  const [title, setTitle] = useState('');
  const [versionLabel, setVersionLabel] = useState('');
  const [document, setDocument] = useState<BoardDocument | null>(null);
  const [resolved, setResolved] = useState<Record<string, string>>({});
  const [viewKey, setViewKey] = useState(0);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [loadingVersionId, setLoadingVersionId] = useState<string | null>(null);
  const [versionToConfirm, setVersionToConfirm] = useState<VersionRecord | null>(null);
  const [attempt, setAttempt] = useState(0);

  const view = useRef<BoardCanvasHandle>(null);
  const titleRef = useLatest(title);
  const madeUrls = useRef<string[]>([]);

  // Object URLs live as long as the page.
  useEffect(
    () => () => {
      for (const url of madeUrls.current.splice(0)) URL.revokeObjectURL(url);
    },
    [],
  );

  const fileDeps = useCallback((): BoardFileDeps | null => {
    const current = useAuthStore.getState().sessionKeys;
    if (!current || !vaultId) return null;
    return {
      vaultId,
      masterKey: current.masterKey,
      client: localMode ? null : serviceAttachmentClient,
      local: { save: saveLocalAttachment, get: getLocalAttachment },
      createUrl: (blob) => {
        const url = URL.createObjectURL(blob);
        madeUrls.current.push(url);
        return url;
      },
      renderPdf: (bytes) => renderPdfThumbnail(bytes),
      randomId: () => crypto.randomUUID(),
    };
  }, [vaultId, localMode]);

  // Short messages clear themselves; a newer one is not cleared by an older timer.
  const messageSeq = useRef(0);
  const flash = useCallback((text: string, ms: number) => {
    const seq = ++messageSeq.current;
    setSaveMsg(text);
    setTimeout(() => {
      if (messageSeq.current === seq) setSaveMsg(null);
    }, ms);
  }, []);

  const roadDeps = useCallback((): RoadDeps | null => {
    // The keys of the moment: a save that falls due after sign-out finds none.
    const current = useAuthStore.getState().sessionKeys;
    return current ? { backend, versions: localMode ? null : versionClient, keys: current } : null;
  }, [backend, localMode]);

  const uploadPreview = useCallback(
    async (doc: BoardDocument) => {
      try {
        const current = useAuthStore.getState().sessionKeys;
        const picture = await view.current?.captureCanvas();
        if (!current || !picture) return;
        const bytes = new Uint8Array(await picture.arrayBuffer());
        await uploadBoardPreview(
          serviceAttachmentClient,
          current.masterKey,
          vaultId,
          { bytes, type: picture.type },
          countsOf(doc),
        );
      } catch {
        // The lobby keeps its older picture.
      }
    },
    [vaultId],
  );

  const save = useBoardSave(
    async (doc) => {
      const deps = roadDeps();
      if (!deps || !vaultId) throw new Error(T.signedOutUnsaved);
      setError(null);
      messageSeq.current += 1;
      setSaveMsg(null);
      const saved = await saveBoard(deps, vaultId, titleRef.current, doc);
      if (saved.versionLabel) setVersionLabel(saved.versionLabel);
      if (!localMode) void uploadPreview(doc);
      flash(T.saved, SAVED_MESSAGE_MS);
    },
    (e) => {
      const text = errorText(e, T.saveFailed);
      if (text === T.signedOutUnsaved) console.error(text);
      setError(text);
    },
  );
  const { opened: openedAs, change } = save;

  // Opening: on arrival, once keys exist, and on "Retry".
  const hasKeys = keys !== null;
  const openSeq = useRef(0);
  useEffect(() => {
    const deps = roadDeps();
    const seq = ++openSeq.current;
    void (async () => {
      if (!deps || !vaultId) {
        setLoading(false);
        return;
      }
      setLoading(true);
      setError(null);
      try {
        // Saves kept on this device when a session ended go out first.
        if (!localMode)
          await getOfflineVaultBackend()
            .drainSyncQueue()
            .catch(() => undefined);
        const opened = await openBoard(deps, vaultId);
        if (openSeq.current !== seq) return;
        if (opened.unreadable) {
          // Shown as an empty board, the first change would overwrite what is stored.
          setDocument(null);
          setError(T.unreadableContent);
          return;
        }
        const doc = opened.document ?? newBoardDocument(opened.title || T.defaultTitle);
        setTitle(opened.title);
        setVersionLabel(opened.versionLabel);
        setDocument(doc);
        setViewKey((k) => k + 1);
        if (opened.document === null) setSaveMsg(BOARD_MISSING_MESSAGE);
        // Opened with the current version's own key material: the next save makes record and content agree.
        openedAs(doc, !opened.recoveredFromVersion);
        const files = fileDeps();
        if (files) {
          void resolveBoardFiles(files, doc.cards).then((found) => {
            if (openSeq.current === seq && Object.keys(found).length > 0) setResolved((r) => ({ ...r, ...found }));
          });
        }
      } catch (e) {
        if (openSeq.current === seq) setError(errorText(e, T.loadFailed));
      } finally {
        if (openSeq.current === seq) setLoading(false);
      }
    })();
  }, [vaultId, hasKeys, backend, attempt, roadDeps, fileDeps, localMode, openedAs]);

  const onChange = useCallback(
    (doc: BoardDocument) => {
      setDocument(doc);
      change(doc);
    },
    [change],
  );

  // Leaving asks only where the change would be lost: a save the autosave
  // owes is still made once the page has gone. Closing the tab cannot wait
  // for one, so the browser asks whenever anything is unsaved.
  const unsaved = save.unsaved || save.saving;
  const leave = useLeaveGuard(unsaved, LEAVE_UNSAVED, save.leavingLoses);

  // Before an automatic sign-out: save now, or keep the change sealed on this device.
  useUnsavedWork(`board:${vaultId}`, unsaved, {
    save: () => save.saveNow(),
    park: async () => {
      const doc = save.pendingDocument();
      const current = useAuthStore.getState().sessionKeys;
      if (!doc || !current) return;
      if (localMode) throw new Error('the local store keeps no queue');
      const sealed = await sealBoard(current, titleRef.current, doc);
      await getOfflineVaultBackend().keepSave(vaultId, sealed.record, sealed.sealed);
    },
  });

  const onPickImage = useCallback(
    async (file: File) => {
      const deps = fileDeps();
      if (!deps) throw new Error(T.signedOutUnsaved);
      const picked = await storeBoardPicture(deps, file);
      setResolved((r) => ({ ...r, [picked.storedSrc]: picked.displaySrc }));
      return picked;
    },
    [fileDeps],
  );

  const onPickPdf = useCallback(
    async (file: File) => {
      const deps = fileDeps();
      if (!deps) throw new Error(T.signedOutUnsaved);
      const picked = await storeBoardPdf(deps, file);
      setResolved((r) => ({ ...r, [picked.storedSrc]: picked.thumbnailSrc }));
      return picked;
    },
    [fileDeps],
  );

  const onDiscardFile = useCallback(
    (src: string) => {
      const deps = fileDeps();
      if (deps) void discardBoardFile(deps, src).catch(() => undefined);
    },
    [fileDeps],
  );

  const loadVersion = useCallback(
    async (version: VersionRecord) => {
      const current = useAuthStore.getState().sessionKeys;
      if (!current || !vaultId) return;
      setLoadingVersionId(version.version_id);
      setError(null);
      try {
        const doc = await openBoardVersion({ keys: current, versions: versionClient }, vaultId, version);
        setDocument(doc);
        setViewKey((k) => k + 1);
        setHistoryOpen(false);
        // An older version becomes the board's content only when it is saved.
        openedAs(doc, Boolean(version.is_latest));
        if (!version.is_latest) {
          flash(
            `${T.loadedVersionFrom}${localDateTime(version.saved_at ?? version.last_modified ?? '')}`,
            VERSION_LOADED_MESSAGE_MS,
          );
        }
        const files = fileDeps();
        if (files) void resolveBoardFiles(files, doc.cards).then((found) => setResolved((r) => ({ ...r, ...found })));
      } catch (e) {
        setError(errorText(e, T.versionLoadFailed));
      } finally {
        setLoadingVersionId(null);
      }
    },
    [vaultId, openedAs, flash, fileDeps],
  );

  if (!keys && !localMode) {
    // After a reload the keys are gone; the board opens once the unlock dialog restores them.
    return <UnlockModal onUnlocked={() => {}} />;
  }
  if (loading) {
    return (
      <main className="cbn-board-page__state" role="status">
        <div className="cbn-spinner" />
        <span>{T.loading}</span>
      </main>
    );
  }
  if (!document) {
    return (
      <main className="cbn-board-page__state">
        <p className="cbn-board-page__error" role="alert">
          {error ?? (keys ? T.loadFailed : T.notAuthenticated)}
        </p>
        {error === T.unreadableContent ? (
          // Opening again reads the same content: the way on is back to the list.
          <button type="button" className="cbn-board__btn cbn-board__primary" onClick={() => navigate('/vaults')}>
            {T.backToVaults}
          </button>
        ) : (
          keys && (
            <button
              type="button"
              className="cbn-board__btn cbn-board__primary"
              onClick={() => setAttempt((n) => n + 1)}
            >
              {T.retry}
            </button>
          )
        )}
      </main>
    );
  }

  return (
    <main>
      <BoardCanvas
        key={viewKey}
        ref={view}
        title={title}
        versionLabel={versionLabel}
        data={document}
        isDirty={save.needsSave}
        saving={save.saving}
        saveMsg={saveMsg}
        error={error}
        resolvedImageSrcs={resolved}
        onPickImage={onPickImage}
        onPickPdf={onPickPdf}
        onDiscardFile={onDiscardFile}
        onBack={() => leave.leaveTo('/vaults')}
        onSave={onChange}
        onSaveRequest={(doc) => {
          setDocument(doc);
          save.request(doc);
        }}
        onShowHistory={localMode ? undefined : () => setHistoryOpen((open) => !open)}
        historyOpen={historyOpen}
      >
        {!localMode && historyOpen && (
          <VersionHistoryPanel
            vaultId={vaultId}
            className="mm-version-panel--overlay"
            onClose={() => setHistoryOpen(false)}
            onLoad={(version) => (save.unsaved ? setVersionToConfirm(version) : void loadVersion(version))}
            loadingVersionId={loadingVersionId}
            onDeleteVersion={(versionId) => mindmapsApi.deleteVersion(vaultId, versionId)}
          />
        )}
      </BoardCanvas>
      <ConfirmDialog
        open={versionToConfirm !== null}
        title={DISCARD_FOR_VERSION.title}
        message={DISCARD_FOR_VERSION.message}
        confirmLabel={DISCARD_FOR_VERSION.confirm}
        cancelLabel={DISCARD_FOR_VERSION.cancel}
        danger
        onConfirm={() => {
          const version = versionToConfirm;
          setVersionToConfirm(null);
          if (version) void loadVersion(version);
        }}
        onClose={() => setVersionToConfirm(null)}
      />
      {leave.element}
    </main>
  );
}
