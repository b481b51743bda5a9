import {
  deleteLocalVault,
  getLocalStorageSummary,
  getLocalVaultBlob,
  getLocalVaultDetail,
  listLocalVaults,
  saveLocalVault,
  saveLocalVaultBlob,
  updateLocalVaultMeta,
  type LocalVaultMeta,
} from '../../desktop';
import type { VaultBackend, VaultDetail, VaultMetaUpdate, VaultRecord } from './VaultBackend';

function toRecord(meta: LocalVaultMeta): VaultRecord {
  const record: VaultRecord = {
    id: meta.id,
    title_encrypted: meta.title_encrypted,
    vault_sharing_mode: meta.vault_sharing_mode ?? 'private',
    vault_encryption_mode: meta.vault_encryption_mode ?? 'standard',
    max_versions: meta.max_versions,
    created_at: meta.created_at,
    updated_at: meta.updated_at,
  };
  if (meta.vault_color != null) record.vault_color = meta.vault_color;
  if (meta.vault_note_encrypted != null) record.vault_note_encrypted = meta.vault_note_encrypted;
  return record;
}

function toDetail(meta: LocalVaultMeta): VaultDetail {
  return {
    ...toRecord(meta),
    eph_classical_public: meta.eph_classical_public,
    eph_pq_ciphertext: meta.eph_pq_ciphertext,
    wrapped_dek: meta.wrapped_dek,
    minio_version_id: null,
  };
}

/** The desktop host's local vault store; its error texts pass through unchanged. */
export class LocalVaultBackend implements VaultBackend {
  async listVaults() {
    return (await listLocalVaults()).map(toRecord);
  }

  async getVault(id: string) {
    return toDetail(await getLocalVaultDetail(id));
  }

  async createVault(input: Parameters<VaultBackend['createVault']>[0]) {
    const id = await saveLocalVault({
      titleEncrypted: input.title_encrypted,
      ephClassicalPublic: input.eph_classical_public,
      ephPqCiphertext: input.eph_pq_ciphertext,
      wrappedDek: input.wrapped_dek,
    });
    return { id, minio_object_key: id, upload_url: '' };
  }

  async updateVault(id: string, input: Parameters<VaultBackend['updateVault']>[1]) {
    await updateLocalVaultMeta(id, {
      titleEncrypted: input.title_encrypted,
      ephClassicalPublic: input.eph_classical_public,
      ephPqCiphertext: input.eph_pq_ciphertext,
      wrappedDek: input.wrapped_dek,
    });
  }

  async deleteVault(id: string) {
    await deleteLocalVault(id);
  }

  async uploadBlob(id: string, bytes: Uint8Array) {
    await saveLocalVaultBlob(id, bytes);
  }

  downloadBlob(id: string) {
    return getLocalVaultBlob(id);
  }

  // Labels are not sent: local labels live in the lobby metadata.
  async updateMeta(id: string, update: VaultMetaUpdate) {
    await updateLocalVaultMeta(id, {
      vaultColor: update.vault_color ?? null,
      vaultNoteEncrypted: update.vault_note_encrypted ?? null,
      vaultSharingMode: update.vault_sharing_mode ?? null,
      vaultEncryptionMode: update.vault_encryption_mode ?? null,
      maxVersions: update.max_versions ?? null,
      titleEncrypted: update.title_encrypted ?? null,
    });
  }

  getStorage() {
    return getLocalStorageSummary();
  }
}
