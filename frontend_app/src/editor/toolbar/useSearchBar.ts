import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { MapNode } from '../../map';
import { useLatest } from '../../shared';
import { currentMatch, EMPTY_SEARCH, runSearch, stepSearch, type SearchState } from '../canvas/search';

/** The search field takes the focus this long after the bar opens. */
export const SEARCH_FOCUS_MS = 50;

export interface SearchBarControl {
  open: boolean;
  search: SearchState;
  /** The matches, for the canvas's search highlight. */
  hits: ReadonlySet<string>;
  fieldRef: React.RefObject<HTMLInputElement | null>;
  /** Ctrl+F and the toolbar's "Search": open the bar and focus its field. */
  openBar: () => void;
  /** The editor's Escape: the bar goes, its query and marked matches stay. */
  hide: () => void;
  /** The bar's own Escape and close button: the query and the matches go too. */
  close: () => void;
  setQuery: (query: string) => void;
  next: () => void;
  previous: () => void;
}

/**
 * The search bar's state. Every run (typing, and every tree change while
 * the query is not blank) selects its first match; next and previous
 * select theirs.
 */
export function useSearchBar(tree: MapNode, select: (nodeId: string) => void): SearchBarControl {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState<SearchState>(EMPTY_SEARCH);
  const fieldRef = useRef<HTMLInputElement | null>(null);
  const selectRef = useLatest(select);
  // The search as last shown, for the callbacks; every change of it goes through them.
  const searchRef = useRef(search);
  const treeRef = useLatest(tree);

  const show = useCallback(
    (next: SearchState) => {
      searchRef.current = next;
      setSearch(next);
      const id = currentMatch(next);
      if (id) selectRef.current(id);
    },
    [selectRef],
  );

  const firstTree = useRef(true);
  useEffect(() => {
    if (firstTree.current) {
      firstTree.current = false;
      return;
    }
    const query = searchRef.current.query;
    if (query.trim() !== '') show(runSearch(tree, query));
  }, [tree, show]);

  const openBar = useCallback(() => {
    setOpen(true);
    setTimeout(() => fieldRef.current?.focus(), SEARCH_FOCUS_MS);
  }, []);
  const hide = useCallback(() => setOpen(false), []);
  const close = useCallback(() => {
    setOpen(false);
    searchRef.current = EMPTY_SEARCH;
    setSearch(EMPTY_SEARCH);
  }, []);
  const setQuery = useCallback((query: string) => show(runSearch(treeRef.current, query)), [show, treeRef]);
  const next = useCallback(() => show(stepSearch(searchRef.current, 1)), [show]);
  const previous = useCallback(() => show(stepSearch(searchRef.current, -1)), [show]);
  const hits = useMemo(() => new Set(search.matches), [search.matches]);

  return { open, search, hits, fieldRef, openBar, hide, close, setQuery, next, previous };
}
