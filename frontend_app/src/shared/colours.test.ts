import { describe, expect, it } from 'vitest';
import { isHexColour, nodeColour } from '.';

describe('colour rules', () => {
  // The drawings once disagreed: the editor painted "red" and "rgb(…)", the
  // lobby preview and the viewer only hexadecimal texts, the viewer five and
  // seven digits too.
  it.each([
    ['red', 'red', false],
    ['  #3B82F6 ', '#3B82F6', false],
    ['#3b82f6', '#3b82f6', true],
    ['#3B82F6', '#3B82F6', true],
    ['#abc', '#abc', false],
    ['#abcd', '#abcd', false],
    ['#abcde', null, false],
    ['#3b82f6cc', '#3b82f6cc', false],
    ['#3b82f6c', null, false],
    ['rgb(59, 130, 246)', 'rgb(59, 130, 246)', false],
    ['hsla(217 91% 60% / 0.5)', 'hsla(217 91% 60% / 0.5)', false],
    ['url(https://example.org/x)', null, false],
    ['red" onload="x', null, false],
    ['var(--accent)', null, false],
    ['', null, false],
    [42, null, false],
    [null, null, false],
  ])('%j paints as %j (picker colour: %s)', (value, painted, hex) => {
    expect(nodeColour(value)).toBe(painted);
    expect(isHexColour(value)).toBe(hex);
  });
});
