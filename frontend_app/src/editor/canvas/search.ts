import { allNodes, type MapNode } from '../../map';

export interface SearchState {
  query: string;
  matches: string[];
  index: number;
}

export const EMPTY_SEARCH: SearchState = Object.freeze({ query: '', matches: [], index: 0 }) as SearchState;

/** Ids of every node (pre-order, folded branches included) whose text contains the query, ignoring case. */
export function searchMatches(root: MapNode, query: string): string[] {
  if (query.trim() === '') return [];
  const needle = query.toLowerCase();
  return allNodes(root)
    .filter((n) => (n.text ?? '').toLowerCase().includes(needle))
    .map((n) => n.id);
}

/**
 * Runs the search for a query (again after every tree change while the
 * query is not blank). Each run starts at the first match, which the
 * caller selects.
 */
export function runSearch(root: MapNode, query: string): SearchState {
  return { query, matches: searchMatches(root, query), index: 0 };
}

/** Next (+1) or previous (−1) match, wrapping round; the same state without matches. */
export function stepSearch(state: SearchState, step: 1 | -1): SearchState {
  const n = state.matches.length;
  if (n === 0) return state;
  return { ...state, index: (((state.index + step) % n) + n) % n };
}

export function currentMatch(state: SearchState): string | null {
  return state.matches[state.index] ?? null;
}
