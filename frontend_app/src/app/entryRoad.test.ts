import { describe, expect, it } from 'vitest';
import { publicRouteFromPath } from '../public/publicEntry';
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

  it('answers no route for an id that is not valid percent-encoding', () => {
    expect(publicRouteFromPath('/p/%E0%A4%A')).toBeNull();
  });
});
