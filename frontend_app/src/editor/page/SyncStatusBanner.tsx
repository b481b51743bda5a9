import { AlertTriangle, Loader2 } from 'lucide-react';
import type { ConflictChoice, SyncStatus } from '../../vaults';
import { SYNC_TEXTS } from './messages';
import { syncBannerCase } from './syncBanner';
import './syncBanner.css';

export interface SyncStatusBannerProps {
  status: SyncStatus;
  online: boolean;
  /** Shows the short "All changes synced" notice when no other case applies. */
  allSynced: boolean;
  onResolveConflict: (vaultId: string, choice: ConflictChoice) => void;
  onRetry: () => void;
}

const dot = (colour: string) => <span className="mm-offline-dot" style={{ background: colour }} aria-hidden="true" />;

/** The offline backend's state over the editor. */
export function SyncStatusBanner({ status, online, allSynced, onResolveConflict, onRetry }: SyncStatusBannerProps) {
  const banner = syncBannerCase(status, online);
  if (!banner) {
    if (!allSynced) return null;
    return (
      <div className="mm-offline-banner mm-offline-banner--synced" role="status" aria-live="polite">
        {dot('#22c55e')}
        <span>{SYNC_TEXTS.allSynced}</span>
      </div>
    );
  }
  return (
    <div className={`mm-offline-banner ${banner.modifier}`} role="status" aria-live="polite">
      {banner.kind === 'offline' && dot('#ef4444')}
      {banner.kind === 'error' && dot('#ef4444')}
      {banner.kind === 'uploading' && dot('#f59e0b')}
      {banner.kind === 'syncing' && <Loader2 size={14} className="mm-spin" aria-hidden="true" />}
      {banner.kind === 'conflict' && <AlertTriangle size={14} aria-hidden="true" />}
      <div className="mm-offline-text">
        <span>{banner.text}</span>
        {banner.kind === 'offline' && banner.secondLine && <span className="mm-offline-second">{banner.secondLine}</span>}
      </div>
      {banner.kind === 'conflict' && (
        <span className="mm-offline-actions">
          <button type="button" className="mm-btn" onClick={() => onResolveConflict(banner.vaultId, 'local')}>
            {SYNC_TEXTS.keepLocal}
          </button>
          <button type="button" className="mm-btn" onClick={() => onResolveConflict(banner.vaultId, 'server')}>
            {SYNC_TEXTS.keepServer}
          </button>
        </span>
      )}
      {banner.kind === 'error' && (
        <button type="button" className="mm-btn" onClick={onRetry}>
          {SYNC_TEXTS.retry}
        </button>
      )}
    </div>
  );
}
