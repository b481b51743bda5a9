import type { VaultDetail } from '../../api';
import { encryptJsonDocument, type SessionKeys } from '../../crypto';
import { saveSealedVault, sealVaultContent, type RoadDeps, type SealedSave } from '../../vault/roads';
import type { BoardDocument } from '../boardDocument';
import { boardVersionLabel } from './openBoard';

export function sealBoard(keys: SessionKeys, title: string, document: BoardDocument): Promise<SealedSave> {
  return sealVaultContent(keys, title, (dek) => encryptJsonDocument(document, dek));
}

export interface SavedBoard {
  /** The record as read again after the save; null when that read failed. */
  record: VaultDetail | null;
  versionLabel: string | null;
}

/** A board's save, on the sealed save road every vault page shares. */
export async function saveBoard(
  deps: RoadDeps,
  vaultId: string,
  title: string,
  document: BoardDocument,
): Promise<SavedBoard> {
  const stored = await saveSealedVault(deps, vaultId, title, (dek) => encryptJsonDocument(document, dek));
  const { record } = stored;
  return {
    record,
    versionLabel: record ? boardVersionLabel(deps.versions === null, record, stored.versions) : null,
  };
}
