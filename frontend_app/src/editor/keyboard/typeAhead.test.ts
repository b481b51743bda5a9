import { describe, expect, it } from 'vitest';
import { TypeAhead, typeIntoField, type TypedKey } from './typeAhead';

const k = (key: string, extra: Partial<TypedKey> = {}): TypedKey => ({
  key,
  code: '',
  shiftKey: false,
  altKey: false,
  ctrlKey: false,
  metaKey: false,
  ...extra,
});
const keys = (...list: (string | TypedKey)[]) => list.map((x) => (typeof x === 'string' ? k(x) : x));

describe('keys typed ahead of the field', () => {
  it.each([
    ['text in order', '', keys('g', 'a', 'p', '0'), { text: 'gap0', end: null, rest: 0 }],
    [
      'Backspace takes the last character',
      'ab',
      keys('c', 'Backspace', 'Backspace'),
      { text: 'a', end: null, rest: 0 },
    ],
    [
      'Shift+Enter is a line break',
      'a',
      keys(k('Enter', { shiftKey: true }), 'b'),
      { text: 'a\nb', end: null, rest: 0 },
    ],
    [
      'Enter commits; what follows is the editor’s',
      '',
      keys('x', 'Enter', 'Enter', 'y'),
      { text: 'x', end: 'commit', rest: 2 },
    ],
    ['Escape cancels', 'old', keys('z', 'Escape', 'Tab'), { text: 'oldz', end: 'cancel', rest: 1 }],
  ])('%s', (_name, start, typed, expected) => {
    const out = typeIntoField(start, typed);
    expect({ text: out.text, end: out.end, rest: out.rest.length }).toEqual(expected);
  });

  it('holds only while asked, and never a command with Control or Command', () => {
    const queue = new TypeAhead();
    expect(queue.take(k('a'))).toBe(false);
    queue.hold();
    expect(queue.take(k('a'))).toBe(true);
    expect(queue.take(k('s', { ctrlKey: true }))).toBe(false);
    expect(queue.take(k('Shift'))).toBe(false);
    expect(queue.release().map((x) => x.key)).toEqual(['a']);
    expect(queue.holding).toBe(false);
  });
});
