// A node's colour comes from a document others may have written; only plain
// colour texts reach a style, so painting never loads anything.
const COLOUR_TEXT = /^[#a-z0-9(),.%\s+-]+$/i;

export function paintColour(colour: string | null | undefined): string | null {
  if (typeof colour !== 'string') return null;
  const c = colour.trim();
  if (c === '' || !COLOUR_TEXT.test(c) || /url/i.test(c)) return null;
  return c;
}
