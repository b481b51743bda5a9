import { MESSAGE_PREVIEW_MAX } from './supportTopics';

/** One line of a message for the thread list: Markdown marks dropped, white space folded. */
export function messagePreviewText(text: string, limit = MESSAGE_PREVIEW_MAX): string {
  const joined = text
    .split(/\r?\n/)
    .map((line) => line.replace(/^[#>\-*\s]+/, '').trim())
    .filter((line) => line !== '')
    .join(' ')
    .replace(/\s+/g, ' ');
  if (joined.length <= limit) return joined;
  return `${joined.slice(0, limit).trimEnd()}…`;
}

/** "share_created" → "Share Created". */
export function titleCaseIdentifier(id: string): string {
  return id
    .split('_')
    .map((part) => (part === '' ? part : part.charAt(0).toUpperCase() + part.slice(1)))
    .join(' ');
}

/** A stamp as the locale's date and time, or the raw text when it is no date. */
export function formatMessageTime(stamp: string): string {
  const date = new Date(stamp);
  return Number.isNaN(date.getTime()) ? stamp : date.toLocaleString();
}
