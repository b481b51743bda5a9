// Text helpers shared by the XML writers. Every writer output must parse as
// XML 1.0, so characters the grammar forbids are dropped rather than written
// as references (a reference to them is not well-formed either).

const FIVE: Record<string, string> = { '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&apos;' };

function isAllowedCode(code: number): boolean {
  return (
    code === 0x9 ||
    code === 0xa ||
    code === 0xd ||
    (code >= 0x20 && code <= 0xd7ff) ||
    (code >= 0xe000 && code <= 0xfffd) ||
    (code >= 0x10000 && code <= 0x10ffff)
  );
}

/** The text with every character XML 1.0 forbids removed (lone surrogates, controls, U+FFFE/FFFF). */
export function cleanXmlText(text: string): string {
  let out = '';
  for (const ch of text) {
    // for..of yields a lone surrogate as its own one-unit string.
    const code = ch.length === 2 ? (ch.codePointAt(0) as number) : ch.charCodeAt(0);
    if (ch.length === 1 && code >= 0xd800 && code <= 0xdfff) continue;
    if (isAllowedCode(code)) out += ch;
  }
  return out;
}

/**
 * An attribute value with the five entities; line breaks and tabs become
 * references because a parser normalises raw ones in attributes to spaces.
 */
export function escapeXmlAttribute(text: string): string {
  return cleanXmlText(text).replace(/[<>&"'\n\r\t]/g, (c) => {
    if (c === '\n') return '&#xa;';
    if (c === '\r') return '&#xd;';
    if (c === '\t') return '&#x9;';
    return FIVE[c] as string;
  });
}

/** Element text with the five entities. */
export function escapeXmlText(text: string): string {
  return cleanXmlText(text).replace(/[<>&"']/g, (c) => FIVE[c] as string);
}

/**
 * The FreeMind form: the five entities, everything outside printable ASCII as
 * a lower-case hexadecimal reference of its code point.
 */
export function escapeFreeMind(text: string): string {
  let out = '';
  for (const ch of cleanXmlText(text)) {
    const code = ch.codePointAt(0) as number;
    const five = FIVE[ch];
    if (five !== undefined) out += five;
    else if (code < 0x20 || code > 0x7e) out += `&#x${code.toString(16)};`;
    else out += ch;
  }
  return out;
}

/**
 * A CDATA section holding the text; "]]>" is split across two sections. A
 * carriage return goes between sections as a reference, since parsers turn a
 * raw one into a line feed.
 */
export function cdata(text: string): string {
  const body = cleanXmlText(text).replaceAll(']]>', ']]]]><![CDATA[>').replaceAll('\r', ']]>&#xd;<![CDATA[');
  return `<![CDATA[${body}]]>`;
}

const NBSP = '\u00a0';

/**
 * Every space HTML would fold or trim (at either end of a line, or after
 * another space) as a no-break space, so list nesting, code indentation and
 * runs of spaces in a Markdown note read back as written.
 */
export function keepSpaces(line: string): string {
  let out = '';
  for (let i = 0; i < line.length; i += 1) {
    const ch = line[i] as string;
    const fold = ch === ' ' && (i === 0 || i === line.length - 1 || line[i - 1] === ' ');
    out += fold ? NBSP : ch;
  }
  return out;
}

/**
 * A note without blank lines before it or white space after it. The first
 * line keeps its indentation: in Markdown an indented line is code.
 */
export function trimNoteEdges(note: string): string {
  return note.replace(/^(?:[ \t]*\r?\n)+/, '').trimEnd();
}

/**
 * A tab HTML keeps: white space in a `white-space: pre` span is shown as it
 * is, and the reader takes it back as written. A program that ignores the
 * style shows one space.
 */
const KEPT_TABS_STYLE = 'white-space:pre';

/** One line of a note as HTML text, spaces and tabs kept. */
function noteLine(line: string, escape: (text: string) => string): string {
  return line
    .split(/(\t+)/)
    .map((part, i) =>
      i % 2 === 1 ? `<span style="${KEPT_TABS_STYLE}">${escape(part)}</span>` : escape(keepSpaces(part)),
    )
    .join('');
}

/**
 * The note as the ".mm" formats hold it: paragraphs at runs of blank lines,
 * lines within a paragraph joined by <br/>. A paragraph after more than one
 * blank line starts with a <br/> per further blank line, so the run reads
 * back at its length.
 */
export function noteHtml(note: string, escape: (text: string) => string): string {
  const parts = trimNoteEdges(note).split(/(\r?\n(?:[ \t]*\r?\n)+)/);
  let body = '';
  for (let i = 0; i < parts.length; i += 2) {
    const gap = i === 0 ? 0 : (parts[i - 1] as string).split('\n').length - 3;
    const lines = (parts[i] as string).split(/\r?\n/).map((line) => noteLine(line, escape));
    body += `<p>${'<br/>'.repeat(gap)}${lines.join('<br/>')}</p>`;
  }
  return `<html><head/><body>${body}</body></html>`;
}

/**
 * Two spaces per level. Past 100 levels the indent stops growing: it is only
 * white space, and a tree thousands of levels deep would otherwise need a
 * text longer than a string can hold.
 */
export function indent(depth: number): string {
  return '  '.repeat(Math.min(depth, 100));
}
