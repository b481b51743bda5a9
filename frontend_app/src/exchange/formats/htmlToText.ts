// Rich text of ".mm" files comes as HTML. It is turned into plain text here and
// never rendered as markup: a decoded "<script>" stays characters in a text.

import { tidyLines } from './parseXml';

const NAMED: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'", nbsp: ' ' };

function fromCodePoint(code: number): string {
  return Number.isInteger(code) && code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff)
    ? String.fromCodePoint(code)
    : '';
}

/**
 * Plain text of an HTML fragment: white space runs as one space (as HTML shows
 * them), breaks for <br>, </p> and </div>, other tags removed, entities decoded.
 */
export function htmlToText(html: string): string {
  const text = html
    .replace(/[ \t\r\n]+/g, ' ')
    .replace(/<br\s*\/?>/gi, '\n')
    .replace(/<\/(p|div)\s*>/gi, '\n')
    .replace(/<[^>]*>/g, '')
    .replace(
      /&(amp|lt|gt|quot|#39|nbsp);|&#x([0-9a-f]+);|&#(\d+);/gi,
      (whole, name?: string, hex?: string, dec?: string) => {
        if (name !== undefined) return NAMED[name.toLowerCase()] ?? whole;
        if (hex !== undefined) return fromCodePoint(parseInt(hex, 16));
        return fromCodePoint(parseInt(dec as string, 10));
      },
    );
  return tidyLines(text.replace(/\u00a0/g, ' ').replace(/ {2,}/g, ' ')).replace(/\n{3,}/g, '\n\n');
}
