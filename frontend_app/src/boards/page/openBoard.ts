import { ApiError, type VaultDetail, type VersionRecord } from '../../api';
import { decryptJsonDocument } from '../../crypto';
import { openSealedVault, openVersionContent, versionLabel, type RoadDeps } from '../../vault/roads';
import type { BoardDocument } from '../boardDocument';

export interface OpenedBoard {
  record: VaultDetail;
  title: string;
  /** The stored document as it was written; null when the vault has never stored any content, or none it can read. */
  document: BoardDocument | null;
  /** The content is there but is no board (a map, say): the page must neither show nor save over it. */
  unreadable: boolean;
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

const openContent = (blob: Uint8Array, dek: Uint8Array) => decryptJsonDocument<unknown>(blob, dek);

/** Whether stored content is a board this page can show: the board marker (or none, as early boards wrote) and its item lists. */
export function isBoardDocument(content: unknown): content is BoardDocument {
  if (typeof content !== 'object' || content === null || Array.isArray(content)) return false;
  const { version, cards, connections } = content as Record<string, unknown>;
  return (
    (version === 'board' || version === undefined) &&
    Array.isArray(cards) &&
    (connections === undefined || Array.isArray(connections))
  );
}

export const NOT_A_BOARD = 'This content is not a board';

export function boardVersionLabel(
  localMode: boolean,
  record: Pick<VaultDetail, 'updated_at' | 'total_version_count'>,
  versions: readonly VersionRecord[] | null,
): string {
  return versionLabel({ localMode, updatedAt: record.updated_at, versions, recordTotal: record.total_version_count });
}

/** Record, title, key material, content: the board's document, or null when none was ever stored. */
export async function openBoard(deps: RoadDeps, vaultId: string): Promise<OpenedBoard> {
  const opening = await openSealedVault(deps, vaultId, openContent, { isMissing: isNeverStored });
  const localMode = deps.versions === null;
  const readable = opening.content === null || isBoardDocument(opening.content);
  return {
    record: opening.record,
    title: opening.title,
    document: readable ? (opening.content as BoardDocument | null) : null,
    unreadable: !readable,
    versionLabel: boardVersionLabel(localMode, opening.record, localMode ? null : await opening.versions()),
    recoveredFromVersion: opening.recoveredFromVersion,
  };
}

/** An older version of the board, opened with that version's own key material. */
export async function openBoardVersion(
  deps: Pick<RoadDeps, 'keys'> & { versions: NonNullable<RoadDeps['versions']> },
  vaultId: string,
  version: VersionRecord,
): Promise<BoardDocument> {
  const content = await openVersionContent(deps.keys, deps.versions, vaultId, version, openContent);
  if (!isBoardDocument(content)) throw new Error(NOT_A_BOARD);
  return content;
}
