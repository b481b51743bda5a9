import type { VaultRecord } from '../../api';

export const BOARD_LABEL = '__board__';

export interface LinkableVaultEntry {
  id: string;
  title: string;
}

/**
 * Map vaults a node may link to: every vault with a readable, non-empty
 * title that is not a board, sorted by title. Any failure gives no list.
 */
export async function listLinkableVaults(
  listVaults: () => Promise<VaultRecord[]>,
  decryptTitle: (sealed: string) => Promise<string>,
): Promise<LinkableVaultEntry[]> {
  try {
    const records = await listVaults();
    const entries = await Promise.all(
      records.map(async (r) => ({
        id: r.id,
        title: (await decryptTitle(r.title_encrypted).catch(() => '')).trim(),
        board: (r.vault_labels ?? []).includes(BOARD_LABEL),
      })),
    );
    return entries
      .filter((e) => e.title !== '' && !e.board)
      .map(({ id, title }) => ({ id, title }))
      .sort((a, b) => a.title.localeCompare(b.title));
  } catch {
    return [];
  }
}
