import type { VaultRow } from '../vault/meta';

export type ShareFilter = 'none' | 'outgoing' | 'imported';

export interface SearchInput {
  search: string;
  filter: ShareFilter;
  sharedIds: ReadonlySet<string>;
  importedIds: ReadonlySet<string>;
}

/**
 * The drafts are searched, so an unsaved edit counts; the labels include the
 * reserved ones, so "board" finds every board.
 */
export function visibleVaultRows(rows: readonly VaultRow[], input: SearchInput): VaultRow[] {
  const needle = input.search.trim().toLowerCase();
  return rows.filter((row) => {
    if (needle !== '') {
      const hit =
        (row.title ?? '').toLowerCase().includes(needle) ||
        row.draftNote.toLowerCase().includes(needle) ||
        row.draftLabels.some((label) => label.includes(needle));
      if (!hit) return false;
    }
    if (input.filter === 'outgoing') return input.sharedIds.has(row.id);
    if (input.filter === 'imported') return input.importedIds.has(row.id);
    return true;
  });
}
