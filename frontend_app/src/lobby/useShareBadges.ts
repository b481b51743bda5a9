// The live share counts behind the cards' badges and the filter cards: read
// after each reading of the list and whenever the set of listed vaults
// changes, on the service only.
import { useEffect, useMemo, useState } from 'react';
import { flushSync } from 'react-dom';
import type { ShareRecord } from '../api';
import type { SessionKeys } from '../crypto';
import type { VaultRow } from '../vault/meta';
import type { LobbyServices } from './lobbyServices';
import { afterNextPaint } from './afterNextPaint';
import { startShareRun, type ShareRun } from './shareRun';

export interface ShareBadges {
  /** Each vault's active shares; a vault without any has no entry. */
  byVault: Record<string, ShareRecord[]>;
  total: number;
  sharedIds: ReadonlySet<string>;
}

export interface ShareBadgesInput {
  rows: readonly VaultRow[];
  /** The list's reading count: every reading clears the counts and reads them again. */
  generation: number;
  keys: SessionKeys | null;
  localMode: boolean;
  services: LobbyServices;
}

const NONE: Record<string, ShareRecord[]> = {};

export function useShareBadges({ rows, generation, keys, localMode, services }: ShareBadgesInput): ShareBadges {
  const idsKey = useMemo(() => rows.map((r) => r.id).join('\n'), [rows]);
  const [found, setFound] = useState<{ generation: number; byVault: Record<string, ShareRecord[]> }>({
    generation,
    byVault: NONE,
  });

  useEffect(() => {
    if (localMode || !keys || idsKey === '') return;
    let run: ShareRun | null = null;
    // Sending 200 requests takes the page a while: the cards they belong to are painted first.
    const started = afterNextPaint(() => {
      run = startShareRun(idsKey.split('\n'), services.listShares);
      void run.result.then((byVault) => {
        // Drawn at once: React lets no ordinary update cut into a transition
        // under way, and the rest of the grid is drawn in one.
        if (byVault) flushSync(() => setFound({ generation, byVault }));
      });
    });
    return () => {
      started.cancel();
      run?.cancel();
    };
  }, [idsKey, generation, keys, localMode, services]);

  // Counts of an earlier reading of the list, or of vaults no longer listed, are not shown.
  const byVault = !localMode && found.generation === generation && idsKey !== '' ? found.byVault : NONE;
  const sharedIds = useMemo(() => new Set(Object.keys(byVault)), [byVault]);
  const total = useMemo(() => Object.values(byVault).reduce((n, list) => n + list.length, 0), [byVault]);
  return { byVault, total, sharedIds };
}
