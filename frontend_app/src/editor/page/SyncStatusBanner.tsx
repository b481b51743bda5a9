import { AlertTriangle, Loader2 } from 'lucide-react';
import { useState } from 'react';
import { ConfirmDialog } from '../../ui';
import type { ConflictChoice, SyncStatus, UnsentChange } from '../../vault/backends';
import { SYNC_TEXTS } from './messages';
import { syncBannerCase, unsentChangeText } from './syncBanner';
import './syncBanner.css';

export interface SyncStatusBannerProps {
  status: SyncStatus;
  online: boolean;
  /** Shows the short "All changes synced" notice when no other case applies. */
  allSynced: boolean;
  onResolveConflict: (vaultId: string, choice: ConflictChoice) => void;
  onRetry: () => void;
  /** Drops a vault's queued changes that cannot be sent; only ever after the user confirms. */
  onDiscard?: (vaultId: string) => void;
}

const dot = (colour: string) => <span className="mm-offline-dot" style={{ background: colour }} aria-hidden="true" />;

/** The offline backend's state over the editor. */
export function SyncStatusBanner({
  status,
  online,
  allSynced,
  onResolveConflict,
  onRetry,
  onDiscard,
}: SyncStatusBannerProps) {
  const banner = syncBannerCase(status, online);
  const [discarding, setDiscarding] = useState<UnsentChange | null>(null);
  const unsent = status.state === 'error' ? status.unsent?.[0] : undefined;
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
        {banner.kind === 'offline' && banner.secondLine && (
          <span className="mm-offline-second">{banner.secondLine}</span>
        )}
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
        <span className="mm-offline-actions">
          <button type="button" className="mm-btn" onClick={onRetry}>
            {SYNC_TEXTS.retry}
          </button>
          {onDiscard && unsent && (
            <button type="button" className="mm-btn" onClick={() => setDiscarding(unsent)}>
              {SYNC_TEXTS.discard}
            </button>
          )}
        </span>
      )}
      <ConfirmDialog
        open={discarding !== null}
        title={SYNC_TEXTS.discardTitle}
        message={discarding ? unsentChangeText(discarding) : ''}
        confirmLabel={SYNC_TEXTS.discardConfirm}
        cancelLabel={SYNC_TEXTS.discardCancel}
        danger
        onConfirm={() => {
          const change = discarding;
          setDiscarding(null);
          if (change) onDiscard?.(change.vaultId);
        }}
        onClose={() => setDiscarding(null)}
      />
    </div>
  );
}
