/** The accent hover colour: each channel 25 lower, floored at 0. */
export function darkenHex(colour: string): string {
  const value = parseInt(colour.replace('#', ''), 16);
  if (Number.isNaN(value)) return colour;
  const channel = (shift: number) => Math.max(0, ((value >> shift) & 0xff) - 25);
  return '#' + [16, 8, 0].map((shift) => channel(shift).toString(16).padStart(2, '0')).join('');
}

export const CANVAS_VARIABLES = [
  '--mm-canvas-bg',
  '--mm-node-fill',
  '--mm-node-stroke',
  '--mm-node-text',
  '--mm-collapse-fill',
  '--mm-collapse-stroke',
  '--mm-collapse-text',
  '--mm-toolbar-bg',
  '--mm-toolbar-border',
  '--mm-statusbar-bg',
  '--mm-statusbar-text',
  '--mm-notes-bg',
  '--mm-notes-border',
  '--mm-shortcuts-bg',
  '--mm-btn-bg',
  '--mm-btn-hover',
  '--mm-btn-border',
  '--mm-btn-text',
  '--mm-btn-text-hover',
] as const;
export type CanvasVariable = (typeof CANVAS_VARIABLES)[number];
export type CanvasPalette = Record<CanvasVariable, string>;

type Rgb = readonly [number, number, number];
const WHITE: Rgb = [255, 255, 255];
const BLACK: Rgb = [0, 0, 0];

function parseHexColour(colour: string): Rgb | null {
  let digits = colour.trim().replace(/^#/, '');
  if (/^[0-9a-f]{3}$/i.test(digits)) digits = [...digits].map((d) => d + d).join('');
  if (!/^[0-9a-f]{6}$/i.test(digits)) return null;
  const value = parseInt(digits, 16);
  return [(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff];
}

function luminance([r, g, b]: Rgb): number {
  const linear = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

function toHex(channels: readonly number[]): string {
  return '#' + channels.map((c) => Math.min(255, Math.max(0, c)).toString(16).padStart(2, '0')).join('');
}

/** a + (b - a) * t per channel, rounded half up. */
function mix(a: Rgb, b: Rgb, t: number): string {
  return toHex(a.map((channel, i) => Math.floor(channel + ((b[i] as number) - channel) * t + 0.5)));
}

/** The editor canvas colours derived from one background, or null for an unusable colour. */
export function canvasPalette(colour: string): CanvasPalette | null {
  const base = parseHexColour(colour);
  if (!base) return null;
  const dark = luminance(base) < 0.42;
  const contrast = dark ? WHITE : BLACK;
  const opposite = dark ? BLACK : WHITE;
  const lift = (onDark: number, onLight: number) => mix(base, WHITE, dark ? onDark : onLight);
  const ink = (t: number) => mix(base, contrast, t);
  return {
    '--mm-canvas-bg': toHex(base),
    '--mm-node-fill': lift(0.09, 0.62),
    '--mm-node-stroke': ink(0.2),
    '--mm-node-text': ink(0.88),
    '--mm-collapse-fill': lift(0.09, 0.62),
    '--mm-collapse-stroke': ink(0.3),
    '--mm-collapse-text': ink(0.55),
    '--mm-toolbar-bg': lift(0.03, 0.4),
    '--mm-toolbar-border': ink(0.12),
    '--mm-statusbar-bg': mix(base, opposite, 0.25),
    '--mm-statusbar-text': ink(0.55),
    '--mm-notes-bg': lift(0.06, 0.8),
    '--mm-notes-border': ink(0.12),
    '--mm-shortcuts-bg': lift(0.06, 0.8),
    '--mm-btn-bg': lift(0.09, 0.3),
    '--mm-btn-hover': lift(0.15, 0.55),
    '--mm-btn-border': ink(0.2),
    '--mm-btn-text': ink(0.55),
    '--mm-btn-text-hover': ink(0.88),
  };
}

/** Sets the 19 canvas variables on the element, or removes them all for no usable colour. */
export function applyCanvasColor(element: HTMLElement, colour: string | null | undefined): void {
  const palette = colour ? canvasPalette(colour) : null;
  for (const name of CANVAS_VARIABLES) {
    if (palette) element.style.setProperty(name, palette[name]);
    else element.style.removeProperty(name);
  }
}

/** Accent and accent hover on the element's inline style. */
export function applyAccent(element: HTMLElement, primaryColor: string): void {
  element.style.setProperty('--accent', primaryColor);
  element.style.setProperty('--accent-hover', darkenHex(primaryColor));
}

/**
 * The theme's class on the root, with the colour scheme that the browser's own
 * controls (scrollbars, form controls, pickers) are drawn in. The host page
 * paints the scheme dark inline; it must follow the theme, or a light page
 * keeps dark controls. "dark" stays on the root; "light" layers over it.
 */
export function applyThemeMode(root: HTMLElement, mode: string): void {
  const light = mode === 'light';
  root.classList.toggle('light', light);
  root.style.setProperty('color-scheme', light ? 'light' : 'dark');
}
