import { describe, expect, it } from 'vitest';
import { importFormatFor, importTitle } from './importFormats';
import { newImportNodeId } from './importNode';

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

describe('ids of imported nodes', () => {
  it('are 16 base-36 digits, every one different, across many batches of random bytes', () => {
    const ids = Array.from({ length: 3000 }, () => newImportNodeId());
    for (const id of ids) expect(id).toMatch(/^[0-9a-z]{16}$/);
    expect(new Set(ids).size).toBe(ids.length);
  });
});
