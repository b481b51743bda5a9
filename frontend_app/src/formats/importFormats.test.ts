import { describe, expect, it } from 'vitest';
import { importFormatFor, importTitle } from './importFormats';

describe('import titles', () => {
  it.each([
    ['notes.MD', 'md', 'notes'],
    ['.md', 'md', 'Imported vault'],
    ['plan.cbnvault', 'cbnvault', 'plan'],
    ['  spaced .md', 'md', 'spaced'],
    ['map.xml', 'wxml', 'map'],
    ['map.WXML', 'wxml', 'map'],
    ['Trip.xmind', 'xmind', 'Trip'],
    ['tutorial.mm', 'mm', 'tutorial'],
    ['archive.md.txt', null, null],
  ])('%s is read as %s and titled %j', (name, id, title) => {
    const format = importFormatFor(name);
    expect(format?.id ?? null).toBe(id);
    if (format) expect(importTitle(name, format)).toBe(title);
  });
});
