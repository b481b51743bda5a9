import { useEffect, useState } from 'react';
import { Clock, Loader2, Trash2, X } from 'lucide-react';
import { mindmapsApi, type VersionRecord } from '../../api';
import { decimalByteSize, errorText } from '../../shared';
import { ConfirmDialog } from '../../ui';
import { deleteVersionMessage, VERSION_TEXTS } from './messages';
import { longVersionDate, shortVersionDate, versionDate, versionFooter, versionNumberAt } from './versionFormat';
import './versionHistory.css';

export interface VersionHistoryPanelProps {
  vaultId: string;
  onClose: () => void;
  onLoad: (version: VersionRecord) => void;
  /** The version its owner is loading, or null. */
  loadingVersionId: string | null;
  /** Without it no version can be deleted from the panel. */
  onDeleteVersion?: (versionId: string) => Promise<void>;
  className?: string;
  /** Reads the list; the service's by default. */
  listVersions?: (vaultId: string) => Promise<VersionRecord[]>;
}

/** A vault's stored versions, to load one into the editor or delete one. */
export function VersionHistoryPanel({
  vaultId,
  onClose,
  onLoad,
  loadingVersionId,
  onDeleteVersion,
  className,
  listVersions = mindmapsApi.listVersions,
}: VersionHistoryPanelProps) {
  const [versions, setVersions] = useState<VersionRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<VersionRecord | null>(null);

  // Another vault (or lister) starts a fresh load: reset while rendering, not after.
  const [loadedFor, setLoadedFor] = useState({ vaultId, listVersions });
  if (loadedFor.vaultId !== vaultId || loadedFor.listVersions !== listVersions) {
    setLoadedFor({ vaultId, listVersions });
    setLoading(true);
    setError(null);
  }

  useEffect(() => {
    let live = true;
    listVersions(vaultId)
      .then((list) => live && setVersions(list))
      .catch((e: unknown) => live && setError(errorText(e, VERSION_TEXTS.loadFailed)))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [vaultId, listVersions]);

  const busy = loadingVersionId !== null || deletingId !== null;

  const confirmDelete = async () => {
    if (!confirming || !onDeleteVersion) return;
    const id = confirming.version_id;
    setDeletingId(id);
    try {
      await onDeleteVersion(id);
      setVersions((list) => list.filter((v) => v.version_id !== id));
      setConfirming(null);
    } catch (e) {
      setError(errorText(e, VERSION_TEXTS.deleteFailed));
      setConfirming(null);
    } finally {
      setDeletingId(null);
    }
  };

  return (
    <aside className={`mm-version-panel${className ? ` ${className}` : ''}`} aria-label={VERSION_TEXTS.heading}>
      <div className="mm-notes-header">
        <Clock size={15} aria-hidden="true" />
        <span className="mm-version-heading">{VERSION_TEXTS.heading}</span>
        <button
          type="button"
          className="mm-btn-icon"
          title={VERSION_TEXTS.close}
          aria-label={VERSION_TEXTS.close}
          onClick={onClose}
        >
          <X size={15} aria-hidden="true" />
        </button>
      </div>
      <div className="mm-version-list">
        {loading && <div className="mm-version-empty">{VERSION_TEXTS.loading}</div>}
        {error && (
          <div className="mm-version-error" role="alert">
            {error}
          </div>
        )}
        {!loading && !error && versions.length === 0 && <div className="mm-version-empty">{VERSION_TEXTS.empty}</div>}
        {versions.map((v, i) => {
          const date = versionDate(v);
          const loadable = Boolean(v.eph_classical_public);
          const isLoading = loadingVersionId === v.version_id;
          return (
            <div key={v.version_id} className="mm-version-item" data-version-id={v.version_id}>
              <div className="mm-version-meta">
                <div className="mm-version-line">
                  {v.is_latest && <span className="mm-version-badge">{VERSION_TEXTS.latest}</span>}
                  <span className="mm-version-num" title={longVersionDate(date)}>
                    v{versionNumberAt(versions, i)}
                  </span>
                  <span className="mm-version-date">{shortVersionDate(date)}</span>
                </div>
                <div className="mm-version-size">{decimalByteSize(v.size_bytes)}</div>
              </div>
              <div className="mm-version-actions">
                <button
                  type="button"
                  className="mm-btn mm-btn--primary"
                  disabled={!loadable || busy}
                  title={loadable ? VERSION_TEXTS.loadHint : VERSION_TEXTS.cannotLoadHint}
                  onClick={() => onLoad(v)}
                >
                  {isLoading ? VERSION_TEXTS.loadingVersion : VERSION_TEXTS.load}
                </button>
                {onDeleteVersion && !v.is_latest && (
                  <button
                    type="button"
                    className="mm-btn mm-btn--danger"
                    disabled={busy}
                    title={VERSION_TEXTS.deleteHint}
                    aria-label={`${VERSION_TEXTS.deleteHint}: v${versionNumberAt(versions, i)}`}
                    onClick={() => setConfirming(v)}
                  >
                    {deletingId === v.version_id ? (
                      <Loader2 size={14} className="mm-spin" aria-hidden="true" />
                    ) : (
                      <Trash2 size={14} aria-hidden="true" />
                    )}
                  </button>
                )}
              </div>
            </div>
          );
        })}
      </div>
      {!loading && !error && versions.length > 0 && <div className="mm-version-footer">{versionFooter(versions)}</div>}
      <ConfirmDialog
        open={confirming !== null}
        title={VERSION_TEXTS.confirmTitle}
        message={confirming ? deleteVersionMessage(longVersionDate(versionDate(confirming))) : ''}
        confirmLabel={VERSION_TEXTS.confirmLabel}
        cancelLabel={VERSION_TEXTS.cancelLabel}
        danger
        busy={deletingId !== null}
        onConfirm={() => void confirmDelete()}
        onClose={() => {
          if (deletingId === null) setConfirming(null);
        }}
      />
    </aside>
  );
}
