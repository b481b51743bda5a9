import type { VaultRecordInput } from '../../api';
import { bytesToBase64, encryptTitle, wrapNewDek, type SessionKeys } from '../../crypto';
import type { VaultBackend } from '../backends';
import type { SealContent } from './roadDeps';

export interface CreateRoadDeps {
  backend: Pick<VaultBackend, 'createVault' | 'uploadBlob' | 'deleteVault'>;
  keys: SessionKeys;
}

/** A record sealed for the owner under a fresh document key; the caller wipes the key. */
export async function newSealedRecord(
  keys: SessionKeys,
  title: string,
): Promise<{ record: VaultRecordInput; dek: Uint8Array }> {
  const titleEncrypted = await encryptTitle(title, keys.masterKey);
  const envelope = await wrapNewDek(keys.classicalPubKey, keys.pqPubKey);
  return {
    record: {
      title_encrypted: titleEncrypted,
      eph_classical_public: bytesToBase64(envelope.ephClassicalPublic),
      eph_pq_ciphertext: bytesToBase64(envelope.ephPqCiphertext),
      wrapped_dek: bytesToBase64(envelope.wrappedDek),
    },
    dek: envelope.dek,
  };
}

/**
 * Creates a vault: the record, then whatever must go with it (labels, files
 * the content names), then the content. Until the content is stored the
 * vault cannot be opened, so any failure before that removes it again (the
 * service drops its files with it). The document key is wiped either way.
 * Answers the new vault's id.
 */
export async function createSealedVault(
  deps: CreateRoadDeps,
  title: string,
  seal: SealContent,
  withRecord?: (id: string) => Promise<void>,
): Promise<string> {
  const { record, dek } = await newSealedRecord(deps.keys, title);
  try {
    const { id } = await deps.backend.createVault(record);
    try {
      if (withRecord) await withRecord(id);
      await deps.backend.uploadBlob(id, await seal(dek));
    } catch (error) {
      await deps.backend.deleteVault(id).catch(() => undefined);
      throw error;
    }
    return id;
  } finally {
    dek.fill(0);
  }
}
