// The colour lists of the trays, the pickers and the phone's property sheet.
// Every colour is "#" and six lower-case hex digits; null is the theme's own.

/** The phone property sheet's row: the default, then eight colours. */
export const nodeColours: readonly (string | null)[] = Object.freeze([
  null,
  '#3b82f6',
  '#10b981',
  '#f59e0b',
  '#ef4444',
  '#8b5cf6',
  '#ec4899',
  '#06b6d4',
  '#f97316',
]);

// Nine families of six shades, dark to light; the tray shows them in one run.
const TRAY_FAMILIES: readonly (readonly string[])[] = [
  ['#7f1d1d', '#b91c1c', '#dc2626', '#ef4444', '#f87171', '#fecaca'],
  ['#7c2d12', '#c2410c', '#ea580c', '#f97316', '#fb923c', '#fed7aa'],
  ['#4a2c17', '#78450b', '#92400e', '#a16207', '#b87333', '#deb887'],
  ['#14532d', '#15803d', '#16a34a', '#22c55e', '#4ade80', '#bbf7d0'],
  ['#164e63', '#0e7490', '#0891b2', '#06b6d4', '#22d3ee', '#a5f3fc'],
  ['#1e3a5f', '#1d4ed8', '#2563eb', '#3b82f6', '#60a5fa', '#bfdbfe'],
  ['#4c1d95', '#7c3aed', '#8b5cf6', '#a78bfa', '#c4b5fd', '#ddd6fe'],
  ['#831843', '#be185d', '#db2777', '#ec4899', '#f472b6', '#fbcfe8'],
  ['#18181b', '#3f3f46', '#71717a', '#a1a1aa', '#d4d4d8', '#e4e4e7'],
];

/** The colour tray's 54 swatches. */
export const trayColours: readonly string[] = Object.freeze(TRAY_FAMILIES.flat());

export interface ColourFamily {
  readonly label: string;
  readonly shades: readonly string[];
}

/** The colour picker's labelled rows, five shades each from dark to light. */
export const colourFamilies: readonly ColourFamily[] = Object.freeze([
  { label: 'Red', shades: ['#7f1d1d', '#b91c1c', '#dc2626', '#ef4444', '#f87171'] },
  { label: 'Green', shades: ['#14532d', '#15803d', '#16a34a', '#22c55e', '#4ade80'] },
  { label: 'Blue', shades: ['#1e3a5f', '#1d4ed8', '#2563eb', '#3b82f6', '#60a5fa'] },
  { label: 'Purple', shades: ['#4c1d95', '#7c3aed', '#8b5cf6', '#a78bfa', '#c4b5fd'] },
  { label: 'Teal', shades: ['#134e4a', '#0f766e', '#0d9488', '#14b8a6', '#2dd4bf'] },
]);
