import type { VaultDetail } from '../../api';
import { encryptTree, type SessionKeys } from '../../crypto';
import type { MapDocument } from '../../map';
import {
  localDateTime,
  sealVaultContent,
  storeSealedVault,
  versionLabel,
  type RoadDeps,
  type SealedSave,
} from '../../vaultRoads';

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

export type { SealedSave };

/** One save's sealed parts: a fresh document key sealed for the owner, and the document under it. */
export function sealVaultDocument(keys: SessionKeys, input: SaveInput): Promise<SealedSave> {
  return sealVaultContent(keys, input.title, (dek) => encryptTree(input.document, dek));
}

/**
 * The save road: a fresh document key sealed for the owner, the record
 * updated with it, then the sealed content uploaded. The record comes first
 * because the service pairs each upload with the key material the record
 * holds at that moment.
 */
export async function saveVaultDocument(deps: RoadDeps, input: SaveInput, steps: SaveSteps = {}): Promise<SavedVault> {
  const { backend } = deps;
  const sealedSave = await sealVaultDocument(deps.keys, input);
  const { title } = sealedSave;
  await storeSealedVault(backend, input.vaultId, sealedSave);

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
