// Colour variables written into the serialised drawing: a picture drawn
// from SVG text sees no stylesheet, so every var() must become a value.

/** The canvas colour variables the drawing may use. */
export const PICTURE_COLOUR_VARIABLES: readonly string[] = Object.freeze([
  '--mm-canvas-bg',
  '--mm-node-fill',
  '--mm-node-stroke',
  '--mm-node-text',
  '--mm-root-fill',
  '--mm-root-stroke',
  '--mm-root-text',
  '--mm-connection',
  '--mm-collapse-fill',
  '--mm-collapse-stroke',
  '--mm-collapse-text',
  '--accent',
  '--accent-hover',
  '--mm-statusbar-text',
]);

const KNOWN = new Set(PICTURE_COLOUR_VARIABLES);

/** Where the var( call that opens at `start` closes, or -1 when it never does. */
function closingParen(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === '(') depth++;
    else if (c === ')' && --depth === 0) return i;
  }
  return -1;
}

/**
 * Every "var(--name)" or "var(--name, fallback)" replaced by the variable's
 * value when it is one of the listed ones and not empty, else by the trimmed
 * fallback (itself resolved), else by "transparent". Fallbacks may hold
 * parentheses of their own, such as rgba(0,0,0,.5) or another var().
 */
export function resolveCssVariables(text: string, valueOf: (name: string) => string): string {
  let out = '';
  let from = 0;
  for (;;) {
    const at = text.indexOf('var(', from);
    if (at < 0) break;
    const open = at + 3;
    const close = closingParen(text, open);
    if (close < 0) break;
    const inner = text.slice(open + 1, close);
    const comma = inner.indexOf(',');
    const name = (comma < 0 ? inner : inner.slice(0, comma)).trim();
    const fallback = comma < 0 ? '' : inner.slice(comma + 1).trim();
    const value = KNOWN.has(name) ? valueOf(name).trim() : '';
    const resolved = value !== '' ? value : fallback !== '' ? resolveCssVariables(fallback, valueOf) : 'transparent';
    out += text.slice(from, at) + resolved;
    from = close + 1;
  }
  return out + text.slice(from);
}

/** The listed variables' computed values at the document root. */
export function rootColourValues(doc: Document = document): (name: string) => string {
  const style = getComputedStyle(doc.documentElement);
  const values = new Map(PICTURE_COLOUR_VARIABLES.map((name) => [name, style.getPropertyValue(name).trim()]));
  return (name) => values.get(name) ?? '';
}
