import type { VaultDetail, VaultRecordInput } from '../../api';
import { bytesToBase64, encryptTitle, encryptTree, wrapNewDek, type SessionKeys } from '../../crypto';
import type { MapDocument } from '../../map';
import type { RoadDeps } from './roadDeps';
import { localDateTime, versionLabel } from './versionLabel';

export interface SaveInput {
  vaultId: string;
  document: MapDocument;
  /** The title as typed; it is saved trimmed. */
  title: string;
}

export interface SavedVault {
  /** The trimmed title that was stored. */
  title: string;
  /** The record as re-read after the save; null when that read failed. */
  record: VaultDetail | null;
  versionLabel: string | null;
  versionTooltip: string | null;
  /** A step after the content was stored went wrong; the save itself stands. */
  followUpError: unknown;
}

export interface SaveSteps {
  /** Work that follows a stored save (the lobby pictures); its failure never undoes the save. */
  afterStore?: (input: SaveInput) => Promise<void>;
}

export interface SealedSave {
  /** The trimmed title. */
  title: string;
  /** The record update: the sealed title and the new key material. */
  record: VaultRecordInput;
  /** The document sealed under the new key. */
  sealed: Uint8Array;
}

/** One save's sealed parts: a fresh document key sealed for the owner, and the document under it. */
export async function sealVaultDocument(keys: SessionKeys, input: SaveInput): Promise<SealedSave> {
  const title = input.title.trim();
  const titleEncrypted = await encryptTitle(title, keys.masterKey);
  const envelope = await wrapNewDek(keys.classicalPubKey, keys.pqPubKey);
  let sealed: Uint8Array;
  try {
    sealed = await encryptTree(input.document, envelope.dek);
  } finally {
    envelope.dek.fill(0);
  }
  const record: VaultRecordInput = {
    title_encrypted: titleEncrypted,
    eph_classical_public: bytesToBase64(envelope.ephClassicalPublic),
    eph_pq_ciphertext: bytesToBase64(envelope.ephPqCiphertext),
    wrapped_dek: bytesToBase64(envelope.wrappedDek),
  };
  return { title, record, sealed };
}

/**
 * The save road: a fresh document key sealed for the owner, the record
 * updated with it, then the sealed content uploaded. The record comes first
 * because the service pairs each upload with the key material the record
 * holds at that moment.
 */
export async function saveVaultDocument(deps: RoadDeps, input: SaveInput, steps: SaveSteps = {}): Promise<SavedVault> {
  const { backend } = deps;
  const { title, record: keyMaterial, sealed } = await sealVaultDocument(deps.keys, input);
  await backend.updateVault(input.vaultId, keyMaterial);
  await backend.uploadBlob(input.vaultId, sealed);

  // The content is stored from here on: nothing below may report the save as failed.
  let followUpError: unknown = null;
  if (steps.afterStore) {
    try {
      await steps.afterStore(input);
    } catch (error) {
      followUpError = error;
    }
  }
  let record: VaultDetail | null = null;
  let label: string | null = null;
  try {
    record = await backend.getVault(input.vaultId);
    const versions = deps.versions ? await deps.versions.listVersions(input.vaultId).catch(() => null) : null;
    label = versionLabel({ localMode: deps.versions === null, updatedAt: record.updated_at, versions });
  } catch (error) {
    followUpError ??= error;
  }
  return {
    title,
    record,
    versionLabel: label,
    versionTooltip: record ? localDateTime(record.updated_at) : null,
    followUpError,
  };
}
