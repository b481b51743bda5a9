// The cards' preview pictures: read again when a vault is added, removed or
// saved, when the keys change, and for the other theme. On the service they
// come from the pictures the editor uploads; in local mode from the memory
// cache, else from each vault's preview file.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { SessionKeys } from '../crypto';
import { readVaultPreview, type PreviewTheme, type VaultRow } from '../vault/meta';
import type { LobbyServices } from './lobbyServices';
import { startPreviewRun, type VaultPreviewState } from './previewRun';
import { perVaultRequests, runLimited } from './runLimited';

interface ListedVault {
  id: string;
  updated_at: string;
}

interface PreviewRequest {
  keys: SessionKeys;
  listKey: string;
  theme: PreviewTheme;
  localMode: boolean;
}

const sameRequest = (a: PreviewRequest | null, b: PreviewRequest | null) =>
  a === b ||
  (a !== null &&
    b !== null &&
    a.keys === b.keys &&
    a.listKey === b.listKey &&
    a.theme === b.theme &&
    a.localMode === b.localMode);

function listedVaults(listKey: string): ListedVault[] {
  return listKey.split('\n').map((entry) => {
    const at = entry.lastIndexOf('@');
    return { id: entry.slice(0, at), updated_at: entry.slice(at + 1) };
  });
}

/** Local mode: what the memory cache holds is shown at once, the rest waits for its file. */
function localStart(vaults: readonly ListedVault[], theme: PreviewTheme) {
  const shown: Record<string, VaultPreviewState> = {};
  const missing: ListedVault[] = [];
  for (const v of vaults) {
    const snapshot = readVaultPreview(v.id, v.updated_at, theme);
    if (snapshot) shown[v.id] = { loading: false, summary: snapshot };
    else {
      shown[v.id] = { loading: true };
      missing.push(v);
    }
  }
  return { shown, missing };
}

/** The service: every listed picture is loading again; a shown one stays shown meanwhile. */
function markLoading(
  previews: Record<string, VaultPreviewState>,
  vaults: readonly ListedVault[],
): Record<string, VaultPreviewState> {
  if (vaults.every((v) => previews[v.id]?.loading)) return previews;
  const next = { ...previews };
  for (const v of vaults) if (!next[v.id]?.loading) next[v.id] = { ...next[v.id], loading: true };
  return next;
}

export interface VaultPreviewsInput {
  rows: readonly VaultRow[];
  keys: SessionKeys | null;
  theme: PreviewTheme;
  localMode: boolean;
  services: LobbyServices;
}

export function useVaultPreviews({
  rows,
  keys,
  theme,
  localMode,
  services,
}: VaultPreviewsInput): Record<string, VaultPreviewState> {
  const listKey = useMemo(() => rows.map((r) => `${r.id}@${r.updated_at}`).join('\n'), [rows]);
  const request = keys && listKey !== '' ? { keys, listKey, theme, localMode } : null;
  const [previews, setPreviews] = useState<Record<string, VaultPreviewState>>({});
  const [missing, setMissing] = useState<ListedVault[]>([]);

  // Marked in the render that brings the rows, so the run's start does not redraw every card.
  const [markedFor, setMarkedFor] = useState<PreviewRequest | null>(null);
  if (!sameRequest(markedFor, request)) {
    setMarkedFor(request);
    if (request) {
      const vaults = listedVaults(request.listKey);
      if (request.localMode) {
        const start = localStart(vaults, request.theme);
        setPreviews(start.shown);
        setMissing(start.missing);
      } else setPreviews((p) => markLoading(p, vaults));
    }
  }

  // The local reads: one per vault the cache did not hold, each shown as it arrives.
  useEffect(() => {
    if (!keys || !localMode || missing.length === 0) return;
    let live = true;
    void runLimited(
      missing,
      perVaultRequests,
      async (v) => {
        const snapshot = await services.loadLocalPreview(v.id, v.updated_at, theme);
        if (live)
          setPreviews((p) => ({ ...p, [v.id]: snapshot ? { loading: false, summary: snapshot } : { loading: false } }));
      },
      () => live,
    );
    return () => {
      live = false;
    };
  }, [missing, keys, theme, localMode, services]);

  // The service's pictures: one run, shown together once it ends; its object URLs live until the next one's.
  const shownUrls = useRef<string[]>([]);
  useEffect(() => {
    if (!keys || localMode || listKey === '') return;
    const masterKey = keys.masterKey;
    const run = startPreviewRun(listedVaults(listKey), theme, {
      listAttachments: services.listAttachments,
      getAttachmentDownload: services.getAttachmentDownload,
      downloadUrl: services.downloadUrl,
      decrypt: (bytes, meta) => services.openPreviewFile(bytes, meta, masterKey),
      createObjectURL: (blob) => URL.createObjectURL(blob),
      revokeObjectURL: (url) => URL.revokeObjectURL(url),
    });
    void run.result.then((result) => {
      if (!result) return;
      for (const url of shownUrls.current) URL.revokeObjectURL(url);
      shownUrls.current = [...run.urls];
      setPreviews(result);
    });
    return run.cancel;
  }, [listKey, keys, theme, localMode, services]);

  useEffect(
    () => () => {
      for (const url of shownUrls.current) URL.revokeObjectURL(url);
      shownUrls.current = [];
    },
    [],
  );

  return previews;
}
