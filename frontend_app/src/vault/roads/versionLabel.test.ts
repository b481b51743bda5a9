import { describe, expect, it } from 'vitest';
import type { VersionRecord } from '../../api';
import { localDate, versionCount, versionLabel } from './versionLabel';

const version = (id: string, number?: number, latest = false): VersionRecord => ({
  version_id: id,
  version_number: number,
  is_latest: latest,
  size_bytes: 10,
  saved_at: '2026-03-01T10:00:00Z',
});

// Five kept versions numbered up to 6, the newest first as the service lists them.
const kept = [version('v6', 6, true), version('v5', 5), version('v4', 4), version('v2', 2), version('v1', 1)];
const updatedAt = '2026-12-15T08:30:00Z';

describe('versionLabel', () => {
  it.each([
    ['record total beats list', { versions: kept, recordTotal: 7 }, 'v7'],
    ['highest number beats length', { versions: kept }, 'v6'],
    ['length beats missing numbers', { versions: [version('a'), version('b'), version('c')] }, 'v3'],
    ['record total missing counts 0', { versions: [], recordTotal: undefined }, 'v0'],
    [
      'requested current version',
      { versions: kept, recordTotal: 7, requestedVersionId: 'v6', currentVersionId: 'v6' },
      'v7',
    ],
    [
      'requested latest by flag',
      { versions: kept, recordTotal: 7, requestedVersionId: 'v6', currentVersionId: 'x' },
      'v7',
    ],
    [
      'requested older version',
      { versions: kept, recordTotal: 7, requestedVersionId: 'v4', currentVersionId: 'v6' },
      'v4',
    ],
    [
      'requested older without number',
      { versions: [version('n', undefined, true), version('o')], requestedVersionId: 'o', currentVersionId: 'n' },
      'v2',
    ],
    ['requested unknown version', { versions: kept, requestedVersionId: 'gone', currentVersionId: 'v6' }, 'v6'],
  ])('%s', (_name, input, expected) => {
    expect(versionLabel({ localMode: false, updatedAt, ...input })).toBe(expected);
  });

  it('uses the date form in local mode and when the list could not be read', () => {
    const dated = `v ${localDate(updatedAt)}`;
    expect(dated).toMatch(/^v \d/);
    expect(versionLabel({ localMode: true, updatedAt, versions: kept, recordTotal: 7 })).toBe(dated);
    expect(versionLabel({ localMode: false, updatedAt, versions: null, recordTotal: 7 })).toBe(dated);
  });

  it('ignores a record total that is not a number', () => {
    expect(versionCount(kept, Number.NaN)).toBe(6);
  });
});
