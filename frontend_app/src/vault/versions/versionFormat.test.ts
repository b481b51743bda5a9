import { describe, expect, it } from 'vitest';
import type { VersionRecord } from '../../api';
import { longVersionDate, shortVersionDate, versionFooter, versionNumberAt } from './versionFormat';

const v = (version_number?: number): VersionRecord => ({
  version_id: `id${version_number}`,
  version_number,
  is_latest: false,
  size_bytes: 1,
});

describe('version texts', () => {
  it.each([
    [[v(8), v(9), v(10), v(11), v(12)], '5 kept · 12 total saved'],
    [[v(1)], '1 kept version'],
    [[v(3), v(2), v(1)], '3 kept versions'],
    [[v(), v()], '2 kept versions'],
  ])('footer %#', (versions, text) => {
    expect(versionFooter(versions)).toBe(text);
  });

  it('numbers versions without their own number from the list length down', () => {
    const list = [v(), v(7), v()];
    expect(list.map((_, i) => versionNumberAt(list, i))).toEqual([3, 7, 1]);
  });

  it('writes the short and long dates in the given locale', () => {
    expect(shortVersionDate('2026-12-15T08:30:05Z', 'en-US')).toBe('Dec 15, 2026, 08:30 AM');
    expect(longVersionDate('2026-12-15T08:30:05Z', 'en-US')).toBe('Tue, December 15, 2026 at 08:30:05 AM');
    expect(shortVersionDate('not a date')).toBe('not a date');
  });
});
