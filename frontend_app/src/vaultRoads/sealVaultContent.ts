import type { VaultRecordInput } from '../api';
import { bytesToBase64, encryptTitle, wrapNewDek, type SessionKeys } from '../crypto';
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
  const titleEncrypted = await encryptTitle(trimmed, keys.masterKey);
  const envelope = await wrapNewDek(keys.classicalPubKey, keys.pqPubKey);
  let sealed: Uint8Array;
  try {
    sealed = await seal(envelope.dek);
  } finally {
    envelope.dek.fill(0);
  }
  const record: VaultRecordInput = {
    title_encrypted: titleEncrypted,
    eph_classical_public: bytesToBase64(envelope.ephClassicalPublic),
    eph_pq_ciphertext: bytesToBase64(envelope.ephPqCiphertext),
    wrapped_dek: bytesToBase64(envelope.wrappedDek),
  };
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
