// The lobby's label and colour vocabulary: reserved labels, normalisers and
// the default palette. Pure: shared by the lobby, the editor and the store.

import { isHexColour } from '../../shared';

/** Marks a board vault; stored among the labels, never shown as one. */
export const BOARD_LABEL = '__board__';
/** Marks a vault imported from an encrypted share. */
export const IMPORTED_LABEL = '__imported__';

export const DEFAULT_VAULT_COLOR = '#334155';
export const DEFAULT_MAX_VERSIONS = 50;
/** Colour of a label without a library entry, and the colour pickers' start. */
export const DEFAULT_LABEL_COLOR = '#7c3aed';

export const LABEL_PALETTE: readonly string[] = Object.freeze([
  '#7c3aed',
  '#10b981',
  '#ef4444',
  '#f59e0b',
  '#3b82f6',
  '#ec4899',
  '#06b6d4',
  '#f97316',
]);

export interface UserLabel {
  name: string;
  color: string;
}

export type SharingMode = 'private' | 'shared' | 'published';
export type EncryptionMode = 'standard' | 're-encrypted';

export function isReservedLabel(name: unknown): boolean {
  return name === BOARD_LABEL || name === IMPORTED_LABEL;
}

export function visibleLabels(labels: readonly string[] | null | undefined): string[] {
  return (labels ?? []).filter((label) => !isReservedLabel(label));
}

/** Case is kept: the service stores what the user picked. */
export function normalizeVaultColor(value: unknown): string {
  return isHexColour(value) ? value : DEFAULT_VAULT_COLOR;
}

export function normalizeLabelColor(value: unknown, fallback: string): string {
  return isHexColour(value) ? value.toLowerCase() : fallback;
}

export function normalizeLabelName(text: string): string {
  return text.trim().toLowerCase();
}

export function normalizeLabels(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const out: string[] = [];
  for (const item of value) {
    if (typeof item !== 'string') continue;
    const name = normalizeLabelName(item);
    if (name !== '' && !out.includes(name)) out.push(name);
  }
  return out;
}

export function normalizeSharingMode(value: unknown): SharingMode {
  return value === 'shared' || value === 'published' ? value : 'private';
}

export function normalizeEncryptionMode(value: unknown): EncryptionMode {
  return value === 're-encrypted' ? value : 'standard';
}

export function sameLabels(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((label, i) => label === b[i]);
}

export function paletteColorAt(position: number): string {
  return LABEL_PALETTE[position % LABEL_PALETTE.length] as string;
}

/** Library entries: objects with a text name, names unique, colours valid or from the palette. */
export function normalizeUserLabels(value: unknown): UserLabel[] {
  if (!Array.isArray(value)) return [];
  const out: UserLabel[] = [];
  for (const item of value) {
    if (typeof item !== 'object' || item === null) continue;
    const { name, color } = item as { name?: unknown; color?: unknown };
    if (typeof name !== 'string') continue;
    const normalized = normalizeLabelName(name);
    if (normalized === '' || out.some((entry) => entry.name === normalized)) continue;
    out.push({ name: normalized, color: normalizeLabelColor(color, paletteColorAt(out.length)) });
  }
  return out;
}

/** The stored limit as the lobby shows and compares it: at least 1, 50 when absent. */
export function storedMaxVersions(value: unknown): number {
  const n = typeof value === 'number' && Number.isFinite(value) ? Math.trunc(value) : DEFAULT_MAX_VERSIONS;
  return Math.max(1, n);
}

/** What a typed limit becomes: a whole number of at least 1. */
export function clampMaxVersions(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 1;
  return Math.max(1, Math.trunc(value));
}
