import { describe, expect, it } from 'vitest';
import {
  clampMaxVersions,
  normalizeEncryptionMode,
  normalizeLabelColor,
  normalizeLabels,
  normalizeSharingMode,
  normalizeUserLabels,
  normalizeVaultColor,
  sameLabels,
  storedMaxVersions,
  visibleLabels,
} from './labels';

describe('label and colour normalisers', () => {
  it.each([
    ['mixed list', ['  Work', 'work', '', 3, 'Home '], ['work', 'home']],
    ['not a list', 'work', []],
    ['absent', undefined, []],
    ['reserved kept', ['__board__', 'Idea'], ['__board__', 'idea']],
  ])('normalizeLabels: %s', (_name, input, expected) => {
    expect(normalizeLabels(input)).toEqual(expected);
  });

  it.each([
    ['#7C3AED', '#7C3AED'],
    ['#abc', '#334155'],
    ['red', '#334155'],
    [undefined, '#334155'],
    ['#12345g', '#334155'],
  ])('normalizeVaultColor(%s) = %s', (input, expected) => {
    expect(normalizeVaultColor(input)).toBe(expected);
  });

  it('normalizeLabelColor lower-cases a valid colour and falls back otherwise', () => {
    expect(normalizeLabelColor('#AABBCC', '#000000')).toBe('#aabbcc');
    expect(normalizeLabelColor('#abc', '#000000')).toBe('#000000');
  });

  it.each([
    ['shared', 'shared'],
    ['published', 'published'],
    ['public', 'private'],
    [null, 'private'],
  ])('normalizeSharingMode(%s) = %s', (input, expected) => {
    expect(normalizeSharingMode(input)).toBe(expected);
  });

  it('normalizeEncryptionMode keeps only re-encrypted', () => {
    expect(normalizeEncryptionMode('re-encrypted')).toBe('re-encrypted');
    expect(normalizeEncryptionMode('none')).toBe('standard');
  });

  it('visibleLabels hides the two reserved labels only', () => {
    expect(visibleLabels(['__board__', 'work', '__imported__', '__other__'])).toEqual(['work', '__other__']);
    expect(visibleLabels(undefined)).toEqual([]);
  });

  it('sameLabels compares order and length', () => {
    expect(sameLabels(['a', 'b'], ['a', 'b'])).toBe(true);
    expect(sameLabels(['a', 'b'], ['b', 'a'])).toBe(false);
    expect(sameLabels(['a'], ['a', 'b'])).toBe(false);
  });

  it('library entries: names normalised and unique, colours from the palette by position', () => {
    const entries = [
      { name: ' Work ', color: '#FF0000' },
      { name: 'work', color: '#00ff00' },
      { name: '', color: '#00ff00' },
      { color: '#00ff00' },
      'junk',
      ...Array.from({ length: 8 }, (_, i) => ({ name: `l${i}` })),
      { name: 'tenth' },
    ];
    const library = normalizeUserLabels(entries);
    expect(library[0]).toEqual({ name: 'work', color: '#ff0000' });
    expect(library).toHaveLength(10);
    // Position 9 wraps round the eight palette colours to the second one.
    expect(library[9]).toEqual({ name: 'tenth', color: '#10b981' });
    expect(library[1]).toEqual({ name: 'l0', color: '#10b981' });
  });

  it.each([
    [0, 1],
    [-4, 1],
    [2.7, 2],
    [Number.NaN, 1],
    [undefined, 1],
    [7, 7],
  ])('a typed version limit of %s becomes %s', (input, expected) => {
    expect(clampMaxVersions(input)).toBe(expected);
  });

  it('a stored limit defaults to 50 and is never below 1', () => {
    expect(storedMaxVersions(undefined)).toBe(50);
    expect(storedMaxVersions(0)).toBe(1);
    expect(storedMaxVersions(12)).toBe(12);
  });
});
