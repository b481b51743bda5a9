import { useCallback, useEffect, useRef, useState } from 'react';
import type { MapNode } from '../../map';
import { EMPTY_SEARCH, currentMatch, runSearch, stepSearch, type SearchState } from './search';

export interface MapSearch {
  state: SearchState;
  hits: ReadonlySet<string>;
  setQuery(query: string): void;
  next(): void;
  previous(): void;
  /** Closing the search bar: the query and the matches go. */
  clear(): void;
}

/**
 * The editor's search: runs again whenever the query or the tree changes
 * while the query is not blank, and each run selects its first match (so an
 * edit made during a search moves the selection to the first match).
 */
export function useMapSearch(tree: MapNode, select: (nodeId: string) => void): MapSearch {
  const [state, setState] = useState<SearchState>(EMPTY_SEARCH);
  const [hits, setHits] = useState<ReadonlySet<string>>(() => new Set());
  const selectRef = useRef(select);
  selectRef.current = select;
  const stateRef = useRef(state);
  stateRef.current = state;
  const query = state.query;

  useEffect(() => {
    if (query.trim() === '') {
      setState((s) => (s.matches.length === 0 ? s : { ...s, matches: [], index: 0 }));
      setHits((h) => (h.size === 0 ? h : new Set()));
      return;
    }
    const run = runSearch(tree, query);
    setState(run);
    setHits(new Set(run.matches));
    const first = currentMatch(run);
    if (first) selectRef.current(first);
  }, [tree, query]);

  const step = useCallback((by: 1 | -1) => {
    const moved = stepSearch(stateRef.current, by);
    if (moved === stateRef.current) return;
    stateRef.current = moved;
    setState(moved);
    const id = currentMatch(moved);
    if (id) selectRef.current(id);
  }, []);

  return {
    state,
    hits,
    setQuery: useCallback((q: string) => setState((s) => ({ ...s, query: q })), []),
    next: useCallback(() => step(1), [step]),
    previous: useCallback(() => step(-1), [step]),
    clear: useCallback(() => setState(EMPTY_SEARCH), []),
  };
}
