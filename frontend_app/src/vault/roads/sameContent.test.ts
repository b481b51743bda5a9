import { describe, expect, it } from 'vitest';
import { sameContent } from './sameContent';

/** A branch nested `depth` deep, ending in `leaf`. */
function chain(depth: number, leaf: string): unknown {
  let node: unknown = { text: leaf, children: [] };
  for (let i = 0; i < depth; i += 1) node = { text: 'n', children: [node] };
  return node;
}

describe('sameContent', () => {
  const shared = { text: 'kept', children: [] };
  it.each([
    ['equal trees made apart', { a: [1, { b: 'x' }], c: null }, { c: null, a: [1, { b: 'x' }] }, true],
    ['a key holding undefined is absent', { a: 1, b: undefined }, { a: 1 }, true],
    ['a branch shared by reference', { children: [shared] }, { children: [shared] }, true],
    ['a text changed deep down', chain(3, 'a'), chain(3, 'b'), false],
    ['false is not a missing key', { collapsed: false }, {}, false],
    ['null is not a missing key', { color: null }, {}, false],
    ['an array is not an object with its keys', [1], { 0: 1 }, false],
    ['one more child', { children: [1] }, { children: [1, 2] }, false],
    ['a number is not its text', { size: 1 }, { size: '1' }, false],
  ])('%s', (_case, a, b, same) => {
    expect(sameContent(a, b)).toBe(same);
    expect(sameContent(b, a)).toBe(same);
  });

  it('compares a map nested deeper than the call stack reaches', () => {
    expect(sameContent(chain(50_000, 'a'), chain(50_000, 'a'))).toBe(true);
    expect(sameContent(chain(50_000, 'a'), chain(50_000, 'b'))).toBe(false);
  });
});
