// Texts inside the Markdown outline: the writer's escapes and the reader's
// clean-up of inline Markdown.

const ESCAPED = ['\\', '`', '*', '_', '[', ']'] as const;
// Escaped characters are parked in the private-use area while inline
// Markdown is stripped, so "a\*b" is never read as emphasis.
const PARK_BASE = 0xe000;

/** Doubles every backslash, then puts one before ` * _ [ ]. */
export function escapeMarkdown(text: string): string {
  return text.replace(/\\/g, '\\\\').replace(/[`*_[\]]/g, (c) => `\\${c}`);
}

function park(text: string): string {
  return text.replace(/\\([\\`*_[\]])/g, (_m, c: string) =>
    String.fromCharCode(PARK_BASE + ESCAPED.indexOf(c as (typeof ESCAPED)[number])),
  );
}

function unpark(text: string): string {
  return text.replace(/[\ue000-\ue005]/g, (c) => ESCAPED[c.charCodeAt(0) - PARK_BASE] as string);
}

function stripInline(text: string): string {
  return text
    .replace(/<!--[\s\S]*?-->/g, '')
    .replace(/\[\[([^\]|]+)\|([^\]]+)\]\]/g, '$2')
    .replace(/\[\[([^\]]+)\]\]/g, '$1')
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\*\*([^*]+)\*\*/g, '$1')
    .replace(/\*([^*]+)\*/g, '$1')
    .replace(/~~([^~]+)~~/g, '$1')
    .replace(/==([^=]+)==/g, '$1')
    .replace(/`([^`]+)`/g, '$1')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/(^|\s)#[A-Za-z]\w*/g, '$1')
    .replace(/^#+\s*/, '')
    .replace(/ {2,}/g, ' ')
    .trim();
}

/** A node text as read from a line: inline Markdown stripped, the writer's escapes removed. */
export function readInlineText(text: string): string {
  return unpark(stripInline(park(text)));
}

/** A label or other text that is taken literally apart from the writer's escapes. */
export function unescapeMarkdown(text: string): string {
  return unpark(park(text));
}
