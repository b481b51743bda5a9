// Node dates ("YYYY-MM-DDTHH:MM", local time) in the Markdown outline: the
// display form for people, the stored form beside it so a reader gets back
// exactly what was written.

const NODE_DATE = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}))?$/;
const STORED_BESIDE = /\s*\((\d{4}-\d{2}-\d{2}(?:T\d{2}:\d{2})?)\)\s*$/;

function localDate(stored: string): Date | null {
  const m = NODE_DATE.exec(stored);
  if (!m) return null;
  const [y, mo, d, h, mi] = m.slice(1).map((p) => Number(p ?? 0)) as [number, number, number, number, number];
  const date = new Date(y, mo - 1, d, h, mi);
  return date.getFullYear() === y && date.getMonth() === mo - 1 && date.getDate() === d ? date : null;
}

/** "Dec 15, 2026, 10:30 AM (2026-12-15T10:30)" in the user's locale; the stored text when it is no date. */
export function writeOutlineDate(stored: string, locale?: string): string {
  const date = localDate(stored);
  if (!date) return stored;
  const shown = new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' }).format(date);
  return `${shown} (${stored})`;
}

const pad = (n: number) => String(n).padStart(2, '0');

/** The node form of a date text: the stored form beside it, else the text read as local time, else the text. */
export function readOutlineDate(text: string): string {
  const trimmed = text.trim();
  const beside = STORED_BESIDE.exec(trimmed);
  if (beside?.[1]) return beside[1];
  if (NODE_DATE.test(trimmed) && localDate(trimmed)) return trimmed.length === 10 ? `${trimmed}T00:00` : trimmed;
  const parsed = new Date(trimmed.replace(/\u202f/g, ' '));
  if (trimmed === '' || Number.isNaN(parsed.getTime())) return trimmed;
  return `${parsed.getFullYear()}-${pad(parsed.getMonth() + 1)}-${pad(parsed.getDate())}T${pad(parsed.getHours())}:${pad(parsed.getMinutes())}`;
}
