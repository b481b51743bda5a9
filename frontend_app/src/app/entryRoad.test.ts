import { describe, expect, it } from 'vitest';
import { publicRouteFromPath } from '../sharing/public/publicEntry';
import { isPublicPagePath } from './entryRoad';

describe('entry decision', () => {
  it.each([
    ['/p/abc', true, { publishId: 'abc', embed: false }],
    ['/p/abc/', true, { publishId: 'abc', embed: false }],
    ['/embed/abc', true, { publishId: 'abc', embed: true }],
    ['/p/a%20b', true, { publishId: 'a b', embed: false }],
    ['/p/abc/x', false, null],
    ['/p/', false, null],
    ['/p', false, null],
    ['/embed//', false, null],
    ['/x/p/abc', false, null],
    ['/pp/abc', false, null],
    ['/', false, null],
    ['/vaults', false, null],
  ])('%s public: %s', (path, isPublic, route) => {
    expect(isPublicPagePath(path)).toBe(isPublic);
    expect(publicRouteFromPath(path)).toEqual(route);
  });

  it.each([
    ['/p/%E0%A4%A', false],
    ['/p/%E0', false],
    ['/embed/%zz', true],
  ])('starts the page with no id for the malformed escape in %s, so it says unavailable', (path, embed) => {
    expect(isPublicPagePath(path)).toBe(true);
    expect(publicRouteFromPath(path)).toEqual({ publishId: '', embed });
  });
});
