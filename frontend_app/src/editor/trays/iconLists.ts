// Which icons the icon tray and the icon picker list for a query.
import { ICON_NAMES } from '../../map';

/** "ArrowRight" reads "Arrow Right": a space before each capital, the ends trimmed. */
export function iconLabel(name: string): string {
  return name.replace(/([A-Z])/g, ' $1').trim();
}

/** The picker's icons: registry icons whose lower-case name holds the lower-case query; all for a blank one. */
export function pickerIcons(query: string, names: readonly string[] = ICON_NAMES): string[] {
  const q = query.toLowerCase();
  if (q.trim() === '') return [...names];
  return names.filter((name) => name.toLowerCase().includes(q));
}

export interface TrayIcons {
  /** Shown before the rest, only while the query is empty. */
  favourites: string[];
  icons: string[];
}

/**
 * The tray's icons. The query is trimmed and lower-cased; while one is typed
 * favourites are neither shown nor matched, otherwise they come first and
 * are left out of the rest.
 */
export function trayIcons(
  query: string,
  favourites: readonly string[],
  names: readonly string[] = ICON_NAMES,
): TrayIcons {
  const q = query.trim().toLowerCase();
  const favoured = new Set(favourites);
  const rest = names.filter((name) => !favoured.has(name));
  if (q === '') return { favourites: [...favourites], icons: rest };
  return { favourites: [], icons: rest.filter((name) => name.toLowerCase().includes(q)) };
}

export type TraySide = 'top' | 'bottom' | 'left' | 'right';

export interface TraySettings {
  colourTrayEnabled: boolean;
  colourTrayPosition: TraySide;
  iconTrayEnabled: boolean;
  iconTrayPosition: TraySide;
}

/** The trays that sit on a side, the colour tray first. */
export function traysAt(side: TraySide, s: TraySettings): Array<'colour' | 'icon'> {
  const found: Array<'colour' | 'icon'> = [];
  if (s.colourTrayEnabled && s.colourTrayPosition === side) found.push('colour');
  if (s.iconTrayEnabled && s.iconTrayPosition === side) found.push('icon');
  return found;
}
