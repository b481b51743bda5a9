import type { VaultDetail, VaultRecordInput, VersionRecord } from '../../api';
import type { SessionKeys } from '../../crypto';
import { newSealedRecord } from './createSealedVault';
import type { RoadDeps, SealContent } from './roadDeps';

export interface SealedSave {
  /** The trimmed title. */
  title: string;
  /** The record update: the sealed title and the new key material. */
  record: VaultRecordInput;
  /** The document sealed under the new key. */
  sealed: Uint8Array;
}

/** One save's sealed parts: a fresh document key sealed for the owner, and the document under it. */
export async function sealVaultContent(keys: SessionKeys, title: string, seal: SealContent): Promise<SealedSave> {
  const trimmed = title.trim();
  const { record, dek } = await newSealedRecord(keys, trimmed);
  let sealed: Uint8Array;
  try {
    sealed = await seal(dek);
  } finally {
    dek.fill(0);
  }
  return { title: trimmed, record, sealed };
}

/**
 * Stores a sealed save: the record first, then the content, because the
 * service pairs each upload with the key material the record holds at that
 * moment.
 */
export async function storeSealedVault(
  backend: RoadDeps['backend'],
  vaultId: string,
  save: Pick<SealedSave, 'record' | 'sealed'>,
): Promise<void> {
  await backend.updateVault(vaultId, save.record);
  await backend.uploadBlob(vaultId, save.sealed);
}

export interface StoredSave {
  /** The trimmed title that was stored. */
  title: string;
  /** The record as read again after the save; null when that read failed. */
  record: VaultDetail | null;
  /** The version list after the save; null in local mode or when it could not be read. */
  versions: VersionRecord[] | null;
  /** A step after the content was stored went wrong; the save itself stands. */
  followUpError: unknown;
}

/**
 * The save road of every vault page: a fresh document key, the record, then
 * the content under it. What follows the stored content (the page's own
 * step, reading the record and the versions again) never fails the save.
 */
export async function saveSealedVault(
  deps: RoadDeps,
  vaultId: string,
  title: string,
  seal: SealContent,
  afterStore?: () => Promise<void>,
): Promise<StoredSave> {
  const save = await sealVaultContent(deps.keys, title, seal);
  await storeSealedVault(deps.backend, vaultId, save);
  let followUpError: unknown = null;
  if (afterStore) {
    try {
      await afterStore();
    } catch (error) {
      followUpError = error;
    }
  }
  let record: VaultDetail | null = null;
  let versions: VersionRecord[] | null = null;
  try {
    // Both reads at once: they ask nothing of each other.
    const reading = deps.backend.getVault(vaultId);
    const listed = deps.versions ? deps.versions.listVersions(vaultId).catch(() => null) : null;
    record = await reading;
    versions = await listed;
  } catch (error) {
    followUpError ??= error;
  }
  return { title: save.title, record, versions, followUpError };
}
