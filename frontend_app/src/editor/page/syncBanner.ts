import type { SyncStatus, UnsentChange } from '../../vault/backends';
import { SYNC_TEXTS } from './messages';

export type SyncBannerCase =
  | { kind: 'offline'; modifier: 'mm-offline-banner--offline'; text: string; secondLine: string | null }
  | { kind: 'syncing'; modifier: 'mm-offline-banner--info'; text: string }
  | { kind: 'conflict'; modifier: 'mm-offline-banner--conflict'; text: string; vaultId: string }
  | { kind: 'error'; modifier: 'mm-offline-banner--error'; text: string }
  | { kind: 'uploading'; modifier: 'mm-offline-banner--info'; text: string };

/** "1 change", "2 changes". */
export function changeCount(n: number, word: string = SYNC_TEXTS.change): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

/** What the offline banner shows for a status, or null for no banner. */
export function syncBannerCase(status: SyncStatus, online: boolean): SyncBannerCase | null {
  const n = status.pendingCount;
  if (!online) {
    return {
      kind: 'offline',
      modifier: 'mm-offline-banner--offline',
      text: n > 0 ? `${SYNC_TEXTS.offline} — ${changeCount(n, SYNC_TEXTS.unsavedChange)}` : SYNC_TEXTS.offline,
      secondLine: n > 0 ? SYNC_TEXTS.offlineSecondLine : null,
    };
  }
  switch (status.state) {
    case 'syncing':
      return {
        kind: 'syncing',
        modifier: 'mm-offline-banner--info',
        text: n > 0 ? `${SYNC_TEXTS.syncing} ${changeCount(n)}…` : `${SYNC_TEXTS.syncing}…`,
      };
    case 'conflict':
      if (status.conflictVaultId) {
        return {
          kind: 'conflict',
          modifier: 'mm-offline-banner--conflict',
          text: SYNC_TEXTS.conflict,
          vaultId: status.conflictVaultId,
        };
      }
      return null;
    case 'error':
      return {
        kind: 'error',
        modifier: 'mm-offline-banner--error',
        text: status.unsent?.some((c) => c.held) ? SYNC_TEXTS.held : SYNC_TEXTS.error,
      };
    case 'idle':
      return n > 0
        ? { kind: 'uploading', modifier: 'mm-offline-banner--info', text: `${changeCount(n)}${SYNC_TEXTS.uploading}` }
        : null;
    default:
      return null;
  }
}

/** The short "All changes synced" notice follows every finished sync. */
export function isAllSynced(status: SyncStatus): boolean {
  return status.state === 'idle' && status.pendingCount === 0 && status.lastSyncedAt !== null;
}

/** What a change that cannot be sent is, for the dialog that discards it. */
export function unsentChangeText(
  change: UnsentChange,
  when: (ms: number) => string = (ms) => new Date(ms).toLocaleString(),
): string {
  const parts: string[] = [];
  if (change.ops.includes('updateVault') || change.ops.includes('uploadBlob')) parts.push(SYNC_TEXTS.unsentContent);
  if (change.ops.includes('updateMeta')) parts.push(SYNC_TEXTS.unsentSettings);
  const what = parts.join(' and ');
  if (change.held) {
    return `${SYNC_TEXTS.unsentVault} ${change.vaultId}: ${what}, ${SYNC_TEXTS.unsentQueued} ${when(change.queuedAt)}. ${SYNC_TEXTS.heldExplained} ${SYNC_TEXTS.discardWarning}`;
  }
  const answer = change.lastError ? ` ${SYNC_TEXTS.unsentLastAnswer} ${change.lastError}.` : '';
  return (
    `${SYNC_TEXTS.unsentVault} ${change.vaultId}: ${what}, ${SYNC_TEXTS.unsentQueued} ${when(change.queuedAt)}, ` +
    `${SYNC_TEXTS.unsentTries} ${changeCount(change.attempts, SYNC_TEXTS.unsentTry)}.${answer} ${SYNC_TEXTS.discardWarning}`
  );
}
