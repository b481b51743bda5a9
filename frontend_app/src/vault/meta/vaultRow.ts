import type { VaultRecord } from '../../api';
import {
  BOARD_LABEL,
  normalizeEncryptionMode,
  normalizeLabels,
  normalizeSharingMode,
  storedMaxVersions,
  type EncryptionMode,
  type SharingMode,
} from './labels';

/** One listed vault: the record (colour normalised) and the lobby's own fields. */
export interface VaultRow extends VaultRecord {
  vault_color: string;
  /** Absent while the session keys are missing. */
  title?: string;
  vaultNote: string;
  draftNote: string;
  draftLabels: string[];
  draftColor: string;
  draftSharingMode: SharingMode;
  draftEncryptionMode: EncryptionMode;
  draftMaxVersions: number;
  metaSaving: boolean;
}

export interface VaultRowInput {
  title?: string;
  note: string;
  color: string;
  localLabels?: readonly string[];
}

export function toVaultRow(record: VaultRecord, input: VaultRowInput): VaultRow {
  const labels = Array.isArray(record.vault_labels) ? record.vault_labels : input.localLabels;
  const row: VaultRow = {
    ...record,
    vault_color: input.color,
    vaultNote: input.note,
    draftNote: input.note,
    draftLabels: normalizeLabels(labels ?? []),
    draftColor: input.color,
    draftSharingMode: normalizeSharingMode(record.vault_sharing_mode),
    draftEncryptionMode: normalizeEncryptionMode(record.vault_encryption_mode),
    draftMaxVersions: storedMaxVersions(record.max_versions),
    metaSaving: false,
  };
  if (input.title === undefined) delete row.title;
  else row.title = input.title;
  return row;
}

export interface VaultCardState {
  persistedSharingMode: SharingMode;
  isBoard: boolean;
  path: string;
  isPublished: boolean;
  isShared: boolean;
  blurPreview: boolean;
}

export function isBoardRecord(record: Pick<VaultRecord, 'vault_labels'>): boolean {
  return Array.isArray(record.vault_labels) && record.vault_labels.includes(BOARD_LABEL);
}

export function vaultCardState(
  record: Pick<VaultRecord, 'id' | 'vault_labels' | 'vault_sharing_mode'>,
  activeShareCount: number,
): VaultCardState {
  const persistedSharingMode = normalizeSharingMode(record.vault_sharing_mode);
  const isBoard = isBoardRecord(record);
  const isPublished = persistedSharingMode === 'published';
  const isShared = activeShareCount > 0 || persistedSharingMode === 'shared' || isPublished;
  return {
    persistedSharingMode,
    isBoard,
    path: `${isBoard ? '/boards' : '/vaults'}/${encodeURIComponent(record.id)}`,
    isPublished,
    isShared,
    blurPreview: isShared && !isPublished,
  };
}
