import { Search, X } from 'lucide-react';
import './toolbar.css';
import type { KeyboardEvent, RefObject } from 'react';
import { TEXT, TIP } from './messages';

export interface SearchBarProps {
  query: string;
  onQueryChange: (query: string) => void;
  matchCount: number;
  /** The current match, counted from 0. */
  matchIndex: number;
  onNext: () => void;
  onPrevious: () => void;
  /** Closes the bar and clears the query and the matches. */
  onClose: () => void;
  inputRef?: RefObject<HTMLInputElement | null>;
}

/** The search bar under the toolbar. Every key typed in its field stays there. */
export function SearchBar({
  query,
  onQueryChange,
  matchCount,
  matchIndex,
  onNext,
  onPrevious,
  onClose,
  inputRef,
}: SearchBarProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    event.stopPropagation();
    if (event.key === 'Enter') {
      event.preventDefault();
      if (event.shiftKey) onPrevious();
      else onNext();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
    }
  };
  return (
    <div className="mm-search-bar" role="search">
      <Search size={14} className="mm-search-icon" aria-hidden />
      <input
        ref={inputRef}
        className="mm-search-input"
        type="text"
        value={query}
        placeholder={TEXT.searchPlaceholder}
        aria-label={TEXT.searchPlaceholder}
        onChange={(e) => onQueryChange(e.target.value)}
        onKeyDown={onKeyDown}
      />
      {matchCount > 0 && (
        <span className="mm-search-count" aria-live="polite">
          {matchIndex + 1}/{matchCount}
        </span>
      )}
      <button
        type="button"
        className="mm-icon-btn"
        title={TIP.closeSearch}
        aria-label={TIP.closeSearch}
        onClick={onClose}
      >
        <X size={14} aria-hidden />
      </button>
    </div>
  );
}
