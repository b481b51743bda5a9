// The search field and the share filter, and the rows they leave visible.
import { useCallback, useDeferredValue, useMemo, useState } from 'react';
import { IMPORTED_LABEL, type VaultRow } from '../vault/meta';
import { visibleVaultRows, type ShareFilter } from './vaultSearch';

export interface VaultSearch {
  /** The field's text, as typed. */
  search: string;
  setSearch: (text: string) => void;
  /** The text the list follows: the field's, a render later. */
  listedSearch: string;
  filter: ShareFilter;
  /** Sets a filter, or clears it when it is the one on. */
  toggleFilter: (filter: Exclude<ShareFilter, 'none'>) => void;
  importedIds: ReadonlySet<string>;
  visible: VaultRow[];
}

export function useVaultSearch(rows: readonly VaultRow[], sharedIds: ReadonlySet<string>): VaultSearch {
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<ShareFilter>('none');
  // The field shows each key at once; the list follows in a render that
  // yields to the page, so clearing a search over 200 cards freezes nothing.
  const listedSearch = useDeferredValue(search);
  const importedIds = useMemo(
    () => new Set(rows.filter((r) => (r.vault_labels ?? []).includes(IMPORTED_LABEL)).map((r) => r.id)),
    [rows],
  );
  const visible = useMemo(
    () => visibleVaultRows(rows, { search: listedSearch, filter, sharedIds, importedIds }),
    [rows, listedSearch, filter, sharedIds, importedIds],
  );
  const toggleFilter = useCallback(
    (next: Exclude<ShareFilter, 'none'>) => setFilter((current) => (current === next ? 'none' : next)),
    [],
  );
  return { search, setSearch, listedSearch, filter, toggleFilter, importedIds, visible };
}
