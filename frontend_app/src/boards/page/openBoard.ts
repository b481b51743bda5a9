import { ApiError, type VaultDetail, type VersionRecord } from '../../api';
import { decryptJsonDocument } from '../../crypto';
import { openSealedVault, openVersionContent, versionLabel, type RoadDeps } from '../../vaultRoads';
import type { BoardDocument } from '../boardDocument';

export interface OpenedBoard {
  record: VaultDetail;
  title: string;
  /** The stored document as it was written; null when the vault has never stored any content. */
  document: BoardDocument | null;
  versionLabel: string;
  /** The record's key material did not open the content; the current version's own did. */
  recoveredFromVersion: boolean;
}

/**
 * Only an answer that says the content does not exist means "never stored":
 * the service's 404, or the local store's "Not found". Every other failure
 * (a 500 included) must stay an error, or a save would write an empty board
 * over the real one.
 */
export function isNeverStored(error: unknown): boolean {
  if (error instanceof ApiError) return error.status === 404;
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message.startsWith('Not found: blob');
}

const openBoardContent = (blob: Uint8Array, dek: Uint8Array) => decryptJsonDocument<BoardDocument>(blob, dek);

export function boardVersionLabel(
  localMode: boolean,
  record: Pick<VaultDetail, 'updated_at' | 'total_version_count'>,
  versions: readonly VersionRecord[] | null,
): string {
  return versionLabel({ localMode, updatedAt: record.updated_at, versions, recordTotal: record.total_version_count });
}

/** Record, title, key material, content: the board's document, or null when none was ever stored. */
export async function openBoard(deps: RoadDeps, vaultId: string): Promise<OpenedBoard> {
  const opening = await openSealedVault(deps, vaultId, openBoardContent, { isMissing: isNeverStored });
  const localMode = deps.versions === null;
  return {
    record: opening.record,
    title: opening.title,
    document: opening.content,
    versionLabel: boardVersionLabel(localMode, opening.record, localMode ? null : await opening.versions()),
    recoveredFromVersion: opening.recoveredFromVersion,
  };
}

/** An older version of the board, opened with that version's own key material. */
export function openBoardVersion(
  deps: Pick<RoadDeps, 'keys'> & { versions: NonNullable<RoadDeps['versions']> },
  vaultId: string,
  version: VersionRecord,
): Promise<BoardDocument> {
  return openVersionContent(deps.keys, deps.versions, vaultId, version, openBoardContent);
}
