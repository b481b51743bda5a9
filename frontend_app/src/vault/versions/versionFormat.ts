import type { VersionRecord } from '../../api';

export function versionDate(v: Pick<VersionRecord, 'saved_at' | 'last_modified'>): string {
  return v.saved_at ?? v.last_modified ?? '';
}

function asDate(iso: string): Date | null {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? null : d;
}

/** "Dec 15, 2026, 08:30". */
export function shortVersionDate(iso: string, locale?: string): string {
  const d = asDate(iso);
  if (!d) return iso;
  return d.toLocaleString(locale, {
    month: 'short',
    day: 'numeric',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
}

/** "Tue, December 15, 2026, 08:30:05". */
export function longVersionDate(iso: string, locale?: string): string {
  const d = asDate(iso);
  if (!d) return iso;
  return d.toLocaleString(locale, {
    weekday: 'short',
    month: 'long',
    day: 'numeric',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  });
}

/** The number shown for the version at `index`: its own, else counted down from the list length. */
export function versionNumberAt(versions: readonly VersionRecord[], index: number): number {
  const own = versions[index]?.version_number;
  return typeof own === 'number' ? own : versions.length - index;
}

/** "5 kept · 12 total saved", "1 kept version", "3 kept versions". */
export function versionFooter(versions: readonly VersionRecord[]): string {
  const count = versions.length;
  let highest = 0;
  for (const v of versions)
    if (typeof v.version_number === 'number' && v.version_number > highest) highest = v.version_number;
  if (highest > count) return `${count} kept · ${highest} total saved`;
  return `${count} kept version${count === 1 ? '' : 's'}`;
}
