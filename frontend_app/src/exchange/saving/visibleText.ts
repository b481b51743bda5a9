// File names and titles come from anyone a vault is shared with. Control
// characters make an XML text ill-formed and mean nothing in a name; the
// bidirectional embeddings, overrides and isolates can show "report‮fdp.exe"
// as "reportexe.pdf". Both go before a name is shown or saved.

// eslint-disable-next-line no-control-regex -- matching controls is the point
const CONTROL = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;
const LINE_CONTROL = /[\t\n\r]/g;
// Halves of a pair without their other half, and the two non-characters: no XML text may hold them.
const NOT_CHARACTERS = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]|[\ufffe\uffff]/g;

/** The text with tabs and line breaks as spaces, and other controls, bidirectional formatting and lone surrogates dropped. */
export function visibleText(text: string): string {
  return text.replace(LINE_CONTROL, ' ').replace(CONTROL, '').replace(NOT_CHARACTERS, '');
}

const graphemes = typeof Intl !== 'undefined' && 'Segmenter' in Intl ? new Intl.Segmenter() : null;

/** The text as user-perceived characters, so a cut never splits an emoji or a letter from its accent. */
export function graphemesOf(text: string): string[] {
  if (graphemes) return Array.from(graphemes.segment(text), (s) => s.segment);
  return Array.from(text);
}
