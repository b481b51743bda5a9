import type { VaultDetail } from '../../api';
import { encryptJsonDocument, type SessionKeys } from '../../crypto';
import { sealVaultContent, storeSealedVault, type RoadDeps, type SealedSave } from '../../vaultRoads';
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

/**
 * A fresh document key for the owner, the record updated with it, then the
 * content under it. What follows the stored content never fails the save.
 */
export async function saveBoard(
  deps: RoadDeps,
  vaultId: string,
  title: string,
  document: BoardDocument,
): Promise<SavedBoard> {
  await storeSealedVault(deps.backend, vaultId, await sealBoard(deps.keys, title, document));
  try {
    const record = await deps.backend.getVault(vaultId);
    const localMode = deps.versions === null;
    const versions = deps.versions ? await deps.versions.listVersions(vaultId).catch(() => null) : null;
    return { record, versionLabel: boardVersionLabel(localMode, record, versions) };
  } catch {
    return { record: null, versionLabel: null };
  }
}
