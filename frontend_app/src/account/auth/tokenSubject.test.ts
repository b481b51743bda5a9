import { describe, expect, it } from 'vitest';
import { tokenSubject } from './tokenSubject';

function b64url(text: string): string {
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function token(claims: unknown): string {
  return `${b64url('{"alg":"HS256"}')}.${b64url(JSON.stringify(claims))}.sig`;
}

describe('tokenSubject', () => {
  it.each<[string, string | null | undefined, string | null]>([
    ['a subject', token({ sub: 'user-1', exp: 1 }), 'user-1'],
    // "??>" needs "+" in Base64, so "-" in the token; b64url drops the padding.
    ['URL-safe alphabet', token({ sub: 'u??>>' }), 'u??>>'],
    ['padding left out', token({ sub: 'u??>' }), 'u??>'],
    ['two padding characters left out', token({ sub: 'abc' }), 'abc'],
    ['no token', null, null],
    ['an empty token', '', null],
    ['an opaque token without dots', 'a1b2c3d4', null],
    ['an empty claims part', 'head..sig', null],
    ['claims that are not Base64', 'head.%%%.sig', null],
    ['claims that are not JSON', `head.${b64url('not json')}.sig`, null],
    ['no sub claim', token({ name: 'ada' }), null],
    ['an empty sub', token({ sub: '' }), null],
    ['a numeric sub', token({ sub: 42 }), null],
    ['claims that are null', token(null), null],
  ])('%s', (_name, input, expected) => {
    expect(tokenSubject(input)).toBe(expected);
  });
});
