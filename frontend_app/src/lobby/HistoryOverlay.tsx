// A vault's version history over the lobby: a version opens in the editor,
// a deleted one changes the storage figures.
import { lazy, Suspense } from 'react';
import { useNavigate } from 'react-router-dom';

const VersionHistoryPanel = lazy(() => import('../vault/versions').then((m) => ({ default: m.VersionHistoryPanel })));

export interface HistoryOverlayProps {
  vaultId: string;
  onClose: () => void;
  deleteVersion: (vaultId: string, versionId: string) => Promise<unknown>;
  onVersionDeleted: () => void;
}

export function HistoryOverlay({ vaultId, onClose, deleteVersion, onVersionDeleted }: HistoryOverlayProps) {
  const navigate = useNavigate();
  return (
    <div
      className="cbn-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <Suspense fallback={<span className="cbn-spinner" aria-hidden />}>
        <VersionHistoryPanel
          className="mm-version-panel--modal"
          vaultId={vaultId}
          loadingVersionId={null}
          onClose={onClose}
          onLoad={(version) => {
            onClose();
            navigate(`/vaults/${encodeURIComponent(vaultId)}?version_id=${encodeURIComponent(version.version_id)}`);
          }}
          onDeleteVersion={async (versionId) => {
            await deleteVersion(vaultId, versionId);
            onVersionDeleted();
          }}
        />
      </Suspense>
    </div>
  );
}
