// Above the list: the search field, the count of cards with unsaved
// settings and the grid/table toggle; below it, what the search found.
import { LayoutGrid, List, Search, X } from 'lucide-react';
import { LOBBY_TEXTS, plural } from './messages';
import type { LobbyView } from './useLobbyView';

export interface LobbyToolbarProps {
  search: string;
  onSearch: (text: string) => void;
  dirtyCount: number;
  /** No toggle on phones: they always show the grid. */
  showViewToggle: boolean;
  view: LobbyView;
  onView: (view: LobbyView) => void;
}

export function LobbyToolbar(props: LobbyToolbarProps) {
  const { search, view } = props;
  const toggleClass = (on: boolean) => (on ? 'cbn-view-toggle__btn cbn-view-toggle__btn--on' : 'cbn-view-toggle__btn');
  return (
    <div className="cbn-toolbar">
      <label className="cbn-search">
        <Search size={16} className="cbn-search__icon" aria-hidden />
        <input
          type="search"
          className="cbn-input cbn-search__input"
          placeholder={LOBBY_TEXTS.searchPlaceholder}
          aria-label={LOBBY_TEXTS.searchPlaceholder}
          value={search}
          onChange={(e) => props.onSearch(e.target.value)}
        />
        {search !== '' ? (
          <button
            type="button"
            className="cbn-search__clear"
            title={LOBBY_TEXTS.clearSearch}
            aria-label={LOBBY_TEXTS.clearSearch}
            onClick={() => props.onSearch('')}
          >
            <X size={14} />
          </button>
        ) : null}
      </label>
      {props.dirtyCount > 0 ? (
        <span className="cbn-tag-unsaved">{plural(props.dirtyCount, 'vault')} with unsaved settings</span>
      ) : null}
      {props.showViewToggle ? (
        <div className="cbn-view-toggle" data-tour="view-toggle" role="group" aria-label="View">
          <button
            type="button"
            title={LOBBY_TEXTS.gridView}
            aria-label={LOBBY_TEXTS.gridView}
            aria-pressed={view === 'grid'}
            className={toggleClass(view === 'grid')}
            onClick={() => props.onView('grid')}
          >
            <LayoutGrid size={16} />
          </button>
          <button
            type="button"
            title={LOBBY_TEXTS.tableView}
            aria-label={LOBBY_TEXTS.tableView}
            aria-pressed={view === 'table'}
            className={toggleClass(view === 'table')}
            onClick={() => props.onView('table')}
          >
            <List size={16} />
          </button>
        </div>
      ) : null}
    </div>
  );
}

/** "k of n vaults", or the search text that matched nothing. */
export function SearchResultLine({ search, shown, total }: { search: string; shown: number; total: number }) {
  return (
    <p className="cbn-result-line" role="status">
      {shown === 0 ? `No vaults match "${search}"` : `${shown} of ${plural(total, 'vault')}`}
    </p>
  );
}
