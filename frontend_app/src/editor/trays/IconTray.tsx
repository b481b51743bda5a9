import { X } from 'lucide-react';
import type { MouseEvent } from 'react';
import { useInterfaceStore } from '../../shell';
import { trayIcons } from './iconLists';
import { TRAY_TEXT } from './messages';
import { NodeIcon } from './NodeIcon';
import type { TrayOrientation } from './ColourTray';

export interface IconTrayProps {
  orientation: TrayOrientation;
  /** The current node's icons. */
  current: readonly string[];
  /** An icon name, or null for "remove all". */
  onChoose: (icon: string | null) => void;
  /** The search text; it lives with the editor, so it outlasts the tray's moves. */
  query: string;
  onQueryChange: (query: string) => void;
}

const keepFocus = (e: MouseEvent) => e.preventDefault();

function IconButton({ name, on, onChoose }: { name: string; on: boolean; onChoose: (name: string) => void }) {
  const toggleFavourite = useInterfaceStore((s) => s.toggleIconFavourite);
  return (
    <button
      type="button"
      className={`mm-tray-icon${on ? ' is-active' : ''}`}
      title={name}
      aria-label={name}
      aria-pressed={on}
      onMouseDown={keepFocus}
      onClick={() => onChoose(name)}
      onContextMenu={(e) => {
        e.preventDefault();
        toggleFavourite(name);
      }}
    >
      <NodeIcon name={name} size={16} />
    </button>
  );
}

/** A docked row or column of icons with a search field; favourites first while nothing is searched. */
export function IconTray({ orientation, current, onChoose, query, onQueryChange }: IconTrayProps) {
  const favourites = useInterfaceStore((s) => s.iconFavourites);
  const listed = trayIcons(query, favourites);
  const has = new Set(current);
  return (
    <div className={`mm-tray mm-tray--${orientation}`} role="toolbar" aria-label={TRAY_TEXT.iconTray}>
      <input
        className="mm-tray-search"
        type="search"
        value={query}
        placeholder={TRAY_TEXT.searchPlaceholder}
        aria-label={TRAY_TEXT.searchIcons}
        onChange={(e) => onQueryChange(e.target.value)}
      />
      <span className="mm-tray-sep" aria-hidden />
      <button
        type="button"
        className="mm-tray-icon mm-tray-icon--clear"
        title={TRAY_TEXT.removeAllIcons}
        aria-label={TRAY_TEXT.removeAllIcons}
        onMouseDown={keepFocus}
        onClick={() => onChoose(null)}
      >
        <X size={16} aria-hidden />
      </button>
      {listed.favourites.length > 0 && <span className="mm-tray-sep" aria-hidden />}
      {listed.favourites.map((name) => (
        <IconButton key={`fav-${name}`} name={name} on={has.has(name)} onChoose={onChoose} />
      ))}
      <span className="mm-tray-sep" aria-hidden />
      {listed.icons.map((name) => (
        <IconButton key={name} name={name} on={has.has(name)} onChoose={onChoose} />
      ))}
      {listed.icons.length === 0 && listed.favourites.length === 0 && (
        <span className="mm-tray-empty">{TRAY_TEXT.noIconsMatch(query)}</span>
      )}
    </div>
  );
}
