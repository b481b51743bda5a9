// One reading of the live share counts: every listed vault's share list.
//
// The lists are handed to the browser all together rather than through the
// per-vault gate of the pictures. The browser sends no more at a time to
// the service than its connections allow either way, but it sends the next
// one as soon as a connection is free; through the gate each next list
// waited for a turn of the page's main thread, busy drawing the cards, and
// the badges came seconds after them. They are handed over a slice per
// task, so that sending 200 of them never holds the page for long. A run
// that is cancelled aborts the lists still on their way, so leaving the
// lobby leaves nothing queued.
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

/** Lists handed to the browser in one task. */
export const SHARE_LIST_SLICE = 25;

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** A vault whose list cannot be read counts none. */
export function startShareRun(vaultIds: readonly string[], listShares: ListShares): ShareRun {
  const abort = new AbortController();
  const read = async (): Promise<Record<string, ShareRecord[]> | null> => {
    // Each list is settled as it is sent: one that fails while later slices wait counts none, unreported.
    const lists: Promise<unknown>[] = [];
    for (let at = 0; at < vaultIds.length; at += SHARE_LIST_SLICE) {
      if (at > 0) await nextTask();
      if (abort.signal.aborted) break;
      for (const id of vaultIds.slice(at, at + SHARE_LIST_SLICE))
        lists.push(listShares(id, { signal: abort.signal }).catch(() => null));
    }
    const answers = await Promise.all(lists);
    if (abort.signal.aborted) return null;
    const out: Record<string, ShareRecord[]> = {};
    vaultIds.forEach((id, i) => {
      const answer = answers[i];
      const active = Array.isArray(answer) ? (answer as ShareRecord[]).filter((share) => isActiveShare(share)) : [];
      if (active.length > 0) out[id] = active;
    });
    return out;
  };
  return { result: read(), cancel: () => abort.abort() };
}
