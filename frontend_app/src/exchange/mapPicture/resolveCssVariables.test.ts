import { describe, expect, it } from 'vitest';
import { resolveCssVariables } from './resolveCssVariables';

const values: Record<string, string> = {
  '--mm-node-fill': '#1e293b',
  '--accent': ' #7c3aed ',
  '--mm-connection': 'rgb(124, 58, 237)',
  '--mm-root-text': '',
  '--not-listed': 'red',
};
const valueOf = (name: string) => values[name] ?? '';

describe('resolveCssVariables', () => {
  it.each([
    ['fill="var(--mm-node-fill)"', 'fill="#1e293b"'],
    ['var(--accent)', '#7c3aed'],
    ['var( --accent )', '#7c3aed'],
    ['var(--mm-connection, #7C3AED)', 'rgb(124, 58, 237)'],
    // Empty or unknown: the trimmed fallback, else transparent.
    ['var(--mm-root-text, #fff )', '#fff'],
    ['var(--mm-root-text)', 'transparent'],
    ['var(--not-listed, blue)', 'blue'],
    ['var(--not-listed)', 'transparent'],
    // Fallbacks with parentheses of their own.
    ['var(--mm-root-text, rgba(0,0,0,.5))', 'rgba(0,0,0,.5)'],
    ['var(--a, rgba(0,0,0,.5)) x', 'rgba(0,0,0,.5) x'],
    ['var(--a, var(--b, rgba(1, 2, 3, 0.4)))', 'rgba(1, 2, 3, 0.4)'],
    ['var(--a, var(--accent))', '#7c3aed'],
    ['var(--a, color-mix(in srgb, var(--accent) 40%, white))', 'color-mix(in srgb, #7c3aed 40%, white)'],
    // Several in one text, and text without any.
    [
      '<rect fill="var(--mm-node-fill)" stroke="var(--x, rgba(0,0,0,.5))"/><text fill="var(--accent)">a)</text>',
      '<rect fill="#1e293b" stroke="rgba(0,0,0,.5)"/><text fill="#7c3aed">a)</text>',
    ],
    ['no variables (here)', 'no variables (here)'],
    // An unclosed call is left as it is rather than eating the rest.
    ['fill="var(--accent" x', 'fill="var(--accent" x'],
  ])('%s', (input, expected) => {
    expect(resolveCssVariables(input, valueOf)).toBe(expected);
  });
});
