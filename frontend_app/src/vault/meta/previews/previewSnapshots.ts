// Preview snapshots kept in memory, keyed by the vault state they show: a
// picture of an older state is never answered for a newer one.
import type { MapDocument } from '../../../map';
import { previewMemoryCache, type PreviewMemoryContents } from '../../../shell';
import { countVaultContent } from './countVaultContent';
import { renderVaultPreviewSvg, svgDataUrl, type PreviewTheme } from './renderVaultPreviewSvg';

export interface VaultPreviewSnapshot {
  format: 'tree';
  image_data_url: string;
  updated_at: string;
  nodeCount: number;
  noteCount: number;
  attachmentCount: number;
  saved_at: string;
}

export interface VaultPreviewPair {
  dark?: VaultPreviewSnapshot;
  light?: VaultPreviewSnapshot;
}

export const PREVIEW_CACHE_LIMIT = 80;

function contents(): Record<string, VaultPreviewPair> {
  return previewMemoryCache.get() as Record<string, VaultPreviewPair>;
}

function recency(pair: VaultPreviewPair): string {
  const a = pair.dark?.saved_at ?? '';
  const b = pair.light?.saved_at ?? '';
  return a > b ? a : b;
}

function trimmed(all: Record<string, VaultPreviewPair>): PreviewMemoryContents {
  const kept = Object.entries(all)
    .sort(([, a], [, b]) => {
      const ra = recency(a);
      const rb = recency(b);
      return ra === rb ? 0 : ra > rb ? -1 : 1;
    })
    .slice(0, PREVIEW_CACHE_LIMIT);
  return Object.fromEntries(kept);
}

export function storeVaultPreview(
  vaultId: string,
  theme: PreviewTheme,
  snapshot: VaultPreviewSnapshot,
): VaultPreviewSnapshot {
  const all = contents();
  const held = all[vaultId]?.[theme];
  if (held && held.updated_at > snapshot.updated_at) return held;
  previewMemoryCache.replace(trimmed({ ...all, [vaultId]: { ...all[vaultId], [theme]: snapshot } }));
  return snapshot;
}

export function storeVaultPreviews(vaultId: string, pair: VaultPreviewPair): void {
  if (pair.dark) storeVaultPreview(vaultId, 'dark', pair.dark);
  if (pair.light) storeVaultPreview(vaultId, 'light', pair.light);
}

export function readVaultPreview(
  vaultId: string,
  updatedAt: string,
  theme: PreviewTheme = 'dark',
): VaultPreviewSnapshot | null {
  const pair = contents()[vaultId];
  const found = pair?.[theme] ?? pair?.dark ?? pair?.light;
  return found && found.updated_at === updatedAt ? found : null;
}

export function snapshotVaultPreview(
  vaultId: string,
  updatedAt: string,
  document: Pick<MapDocument, 'root' | 'image_sizes'>,
  now: () => Date = () => new Date(),
): VaultPreviewSnapshot {
  const counts = countVaultContent(document.root);
  const savedAt = now().toISOString();
  let dark: VaultPreviewSnapshot | null = null;
  for (const theme of ['dark', 'light'] as const) {
    const snapshot: VaultPreviewSnapshot = {
      format: 'tree',
      image_data_url: svgDataUrl(renderVaultPreviewSvg(document, theme, 760, 260)),
      updated_at: updatedAt,
      ...counts,
      saved_at: savedAt,
    };
    const stored = storeVaultPreview(vaultId, theme, snapshot);
    if (theme === 'dark') dark = stored;
  }
  return dark as VaultPreviewSnapshot;
}

export function isValidPreviewSnapshot(value: unknown): value is VaultPreviewSnapshot {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.image_data_url === 'string' &&
    v.image_data_url.startsWith('data:image/svg+xml') &&
    typeof v.updated_at === 'string' &&
    typeof v.nodeCount === 'number'
  );
}

/** The snapshots held for exactly this vault state, per theme. */
export function cachedPreviewPair(vaultId: string, updatedAt: string): VaultPreviewPair {
  const held = contents()[vaultId];
  const pair: VaultPreviewPair = {};
  if (held?.dark?.updated_at === updatedAt) pair.dark = held.dark;
  if (held?.light?.updated_at === updatedAt) pair.light = held.light;
  return pair;
}
