// The two colour rules. A node's own colour is any plain CSS colour text
// (documents come from imports, shares and publications, so nothing that
// could fetch or break out of an attribute is painted). Pickers, vault and
// label colours and board colours are "#" and six hexadecimal digits.

const NODE_COLOUR = /^(?:#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})|(?:rgba?|hsla?)\(\s*[\d.%\s,/+-]+\)|[a-z]{3,20})$/i;

const HEX_COLOUR = /^#[0-9a-f]{6}$/i;

/** The node colour to paint (trimmed), or null to draw with the canvas colours. */
export function nodeColour(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const c = value.trim();
  return NODE_COLOUR.test(c) ? c : null;
}

/** "#" and six hexadecimal digits, either case. */
export function isHexColour(value: unknown): value is string {
  return typeof value === 'string' && HEX_COLOUR.test(value);
}
