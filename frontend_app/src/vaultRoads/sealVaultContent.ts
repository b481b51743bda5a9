import type { VaultRecordInput } from '../api';
import type { SessionKeys } from '../crypto';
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
