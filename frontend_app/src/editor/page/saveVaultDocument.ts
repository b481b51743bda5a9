import type { VaultDetail } from '../../api';
import { encryptTree, type SessionKeys } from '../../crypto';
import type { MapDocument } from '../../map';
import {
  localDateTime,
  saveSealedVault,
  sealVaultContent,
  versionLabel,
  type RoadDeps,
  type SealedSave,
} from '../../vault/roads';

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

/** A map's save, on the sealed save road every vault page shares. */
export async function saveVaultDocument(deps: RoadDeps, input: SaveInput, steps: SaveSteps = {}): Promise<SavedVault> {
  const afterStore = steps.afterStore;
  const stored = await saveSealedVault(
    deps,
    input.vaultId,
    input.title,
    (dek) => encryptTree(input.document, dek),
    afterStore ? () => afterStore(input) : undefined,
  );
  const { record } = stored;
  return {
    title: stored.title,
    record,
    versionLabel: record
      ? versionLabel({ localMode: deps.versions === null, updatedAt: record.updated_at, versions: stored.versions })
      : null,
    versionTooltip: record ? localDateTime(record.updated_at) : null,
    followUpError: stored.followUpError,
  };
}
