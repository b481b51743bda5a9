// One reading of the live share counts: every listed vault's share list.
//
// The lists are handed to the browser all together rather than through the
// per-vault gate of the pictures. The browser sends no more at a time to
// the service than its connections allow either way, but it sends the next
// one as soon as a connection is free; through the gate each next list
// waited for a turn of the page's main thread, busy drawing the cards, and
// the badges came seconds after them. (Handing them over a slice per task
// was tried: the slices waited behind the drawing of the cards, and the
// connections stood idle meanwhile.) A run that is cancelled aborts the
// lists still on their way, so leaving the lobby leaves nothing queued.
import type { ShareRecord } from '../api';

/** Active share records: not revoked by flag nor by status. */
export function isActiveShare(
  share: Pick<ShareRecord, 'revoked' | 'status'> & { expires_at?: string | null },
  now: number = Date.now(),
): boolean {
  if (share.revoked === true || share.status === 'revoked') return false;
  // An expired share is no longer served, so it is not counted as live.
  const expires = share.expires_at ? Date.parse(share.expires_at) : NaN;
  return Number.isNaN(expires) || expires > now;
}

export type ListShares = (vaultId: string, options: { signal: AbortSignal }) => Promise<ShareRecord[]>;

export interface ShareRun {
  /** Each vault's active shares, vaults without any left out; null when the run was cancelled. */
  result: Promise<Record<string, ShareRecord[]> | null>;
  cancel: () => void;
}

/** A vault whose list cannot be read counts none. */
export function startShareRun(vaultIds: readonly string[], listShares: ListShares): ShareRun {
  const abort = new AbortController();
  const lists = vaultIds.map((id) => listShares(id, { signal: abort.signal }).catch(() => null));
  const result = Promise.all(lists).then((answers) => {
    if (abort.signal.aborted) return null;
    const out: Record<string, ShareRecord[]> = {};
    vaultIds.forEach((id, i) => {
      const answer = answers[i];
      const active = Array.isArray(answer) ? (answer as ShareRecord[]).filter((share) => isActiveShare(share)) : [];
      if (active.length > 0) out[id] = active;
    });
    return out;
  });
  return { result, cancel: () => abort.abort() };
}
