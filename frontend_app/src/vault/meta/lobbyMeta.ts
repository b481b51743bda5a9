// The content of the lobby metadata store, and the one reader that turns any
// stored or legacy form into it.
import { isHexColour } from '../../shared';
import { base64ToBytes } from '../../crypto';
import { normalizeLabels, normalizeUserLabels, normalizeVaultColor, type UserLabel } from './labels';

export interface VaultLobbyMeta {
  color?: string;
  labels?: string[];
}

export interface LobbyMeta {
  userLabels: UserLabel[];
  vaults: Record<string, VaultLobbyMeta>;
  previewKey?: string;
}

export const LOBBY_META_KEY_PREFIX = 'cobaltnest-lobby-meta-v1:';
export const LEGACY_USER_LABELS_KEY = 'user-labels';
export const LEGACY_VAULT_COLOR_PREFIX = 'vault-color-';
export const LEGACY_VAULT_LABELS_PREFIX = 'vault-labels-';

export function emptyLobbyMeta(): LobbyMeta {
  return { userLabels: [], vaults: {} };
}

export function normalizeVaultLobbyMeta(value: unknown): VaultLobbyMeta | null {
  if (typeof value !== 'object' || value === null) return null;
  const { color, labels } = value as { color?: unknown; labels?: unknown };
  const out: VaultLobbyMeta = {};
  if (isHexColour(color)) out.color = normalizeVaultColor(color);
  const normalized = normalizeLabels(labels);
  if (normalized.length > 0) out.labels = normalized;
  return out.color === undefined && out.labels === undefined ? null : out;
}

export function isPreviewKeyText(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  try {
    return base64ToBytes(value).length === 32;
  } catch {
    return false;
  }
}

export function normalizeLobbyMeta(value: unknown): LobbyMeta {
  const source = typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  const vaults: Record<string, VaultLobbyMeta> = {};
  if (typeof source.vaults === 'object' && source.vaults !== null && !Array.isArray(source.vaults)) {
    for (const [id, entry] of Object.entries(source.vaults as Record<string, unknown>)) {
      const normalized = normalizeVaultLobbyMeta(entry);
      if (normalized) vaults[id] = normalized;
    }
  }
  const meta: LobbyMeta = { userLabels: normalizeUserLabels(source.userLabels), vaults };
  if (isPreviewKeyText(source.previewKey)) meta.previewKey = source.previewKey;
  return meta;
}

/** The first library first; the second's entries only where the first lacks the name. */
export function mergeUserLabels(first: readonly UserLabel[], second: readonly UserLabel[]): UserLabel[] {
  const out = [...first];
  for (const entry of second) if (!out.some((e) => e.name === entry.name)) out.push(entry);
  return out;
}

/** The record wins over the legacy entries; the legacy ones fill what it lacks. */
export function mergeLobbyMeta(record: LobbyMeta, legacy: LobbyMeta): LobbyMeta {
  const vaults: Record<string, VaultLobbyMeta> = { ...legacy.vaults };
  for (const [id, entry] of Object.entries(record.vaults)) vaults[id] = { ...legacy.vaults[id], ...entry };
  const merged: LobbyMeta = { userLabels: mergeUserLabels(record.userLabels, legacy.userLabels), vaults };
  const previewKey = record.previewKey ?? legacy.previewKey;
  if (previewKey !== undefined) merged.previewKey = previewKey;
  return merged;
}

export interface LegacyLobbyMeta {
  meta: LobbyMeta;
  /** Every key of the three legacy kinds, valid or not. */
  keys: string[];
  found: boolean;
}

function parseJson(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** Reads the plain keys of earlier releases; `onlyLabels` leaves the per-vault keys alone. */
export function collectLegacyLobbyMeta(storage: Storage, onlyLabels = false): LegacyLobbyMeta {
  const meta = emptyLobbyMeta();
  const keys: string[] = [];
  const names: string[] = [];
  for (let i = 0; i < storage.length; i += 1) {
    const key = storage.key(i);
    if (key !== null) names.push(key);
  }
  for (const key of names) {
    const text = storage.getItem(key);
    if (key === LEGACY_USER_LABELS_KEY) {
      keys.push(key);
      meta.userLabels = normalizeUserLabels(parseJson(text));
    } else if (!onlyLabels && key.startsWith(LEGACY_VAULT_COLOR_PREFIX)) {
      keys.push(key);
      const id = key.slice(LEGACY_VAULT_COLOR_PREFIX.length);
      if (id && isHexColour(text)) meta.vaults[id] = { ...meta.vaults[id], color: text };
    } else if (!onlyLabels && key.startsWith(LEGACY_VAULT_LABELS_PREFIX)) {
      keys.push(key);
      const id = key.slice(LEGACY_VAULT_LABELS_PREFIX.length);
      const labels = normalizeLabels(parseJson(text));
      if (id && labels.length > 0) meta.vaults[id] = { ...meta.vaults[id], labels };
    }
  }
  return { meta, keys, found: keys.length > 0 };
}
