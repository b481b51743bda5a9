import { describe, expect, it } from 'vitest';
import { resolveTarget } from './targetRule';

describe('resolveTarget', () => {
  it.each([
    [null, '/vaults'],
    ['', '/vaults'],
    ['   ', '/vaults'],
    ['/vaults/abc', '/vaults/abc'],
    [' /boards/1 ', '/boards/1'],
    ['/vaults/abc?version_id=7#n', '/vaults/abc?version_id=7#n'],
    // Other origins, however spelt.
    ['//x', '/vaults'],
    ['https://x', '/vaults'],
    ['vaults/abc', '/vaults'],
    ['/\\evil', '/vaults'],
    ['/vaults\\..\\x', '/vaults'],
    ['/\t/evil.example', '/vaults'],
    ['/\n/evil.example', '/vaults'],
  ])('%j leads to %j', (next, expected) => {
    expect(resolveTarget(next)).toBe(expected);
  });
});
