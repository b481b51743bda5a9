import { visibleText } from '../saving';

export interface ExportNameInput {
  baseTitle?: string | null;
  title?: string | null;
  fallback: string;
  versionLabel?: string | null;
}

const UNSAFE_RUNS = /[\\/:*?"<>|]+/g;
const VERSION_LABEL = /^v\s*(\d+)$/i;

/** A file name without extension from a title, with the version as "-v7" where there is one. */
export function exportFileName({ baseTitle, title, fallback, versionLabel }: ExportNameInput): string {
  // Controls and bidirectional overrides could hide the real extension; a title of nothing else counts as blank.
  const chosen = [baseTitle, title, fallback].map((t) => visibleText(t ?? '')).find((t) => t.trim() !== '') ?? fallback;
  const name = chosen.replace(UNSAFE_RUNS, '-').replace(/\s+/g, ' ').trim();
  const match = VERSION_LABEL.exec((versionLabel ?? '').trim());
  if (!match) return name;
  const suffix = `v${match[1]}`;
  const lower = name.toLowerCase();
  const tail = suffix.toLowerCase();
  if (['-', '_', ' '].some((sep) => lower.endsWith(sep + tail))) return name;
  return `${name}-${suffix}`;
}
