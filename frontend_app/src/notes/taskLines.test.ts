import { describe, expect, it } from 'vitest';
import { normalizeBareTasks, toggleTaskAt } from './taskLines';

describe('normalizeBareTasks', () => {
  it.each([
    ['bare box', '[ ] buy milk', '- [ ] buy milk'],
    ['ticked, indented by a tab', '\t[x] done', '\t- [x] done'],
    ['capital X at the end of the line', '  [X]', '  - [X]'],
    ['already a list item', '- [ ] a', '- [ ] a'],
    ['no white space after the box', '[ ]a', '[ ]a'],
    ['a link is no box', '[x](https://e.com)', '[x](https://e.com)'],
    ['inside a backtick fence', '```\n[ ] literal\n```\n[ ] real', '```\n[ ] literal\n```\n- [ ] real'],
    ['inside a tilde fence', '~~~~\n[ ] literal\n~~~~', '~~~~\n[ ] literal\n~~~~'],
    [
      'other fence character does not close',
      '```\n~~~\n[ ] literal\n```\n[ ] real',
      '```\n~~~\n[ ] literal\n```\n- [ ] real',
    ],
    ['indented fence line', 'a\n   ```js\n[ ] literal', 'a\n   ```js\n[ ] literal'],
    ['unclosed fence runs to the end', '```\n[ ] a\n[ ] b', '```\n[ ] a\n[ ] b'],
  ])('%s', (_, text, expected) => {
    expect(normalizeBareTasks(text)).toBe(expected);
  });

  it('returns the same string when nothing changed', () => {
    const text = '# Title\n\n- [ ] a';
    expect(normalizeBareTasks(text)).toBe(text);
  });
});

describe('toggleTaskAt', () => {
  const note = [
    '- [ ] first',
    '```',
    '- [ ] inside code',
    '```',
    '* [x] second',
    '[ ] bare third',
    '3) [X] fourth',
    '  + [ ]',
  ].join('\n');

  it.each([
    [0, 0, '- [x] first'],
    [1, 4, '* [ ] second'],
    [2, 5, '[x] bare third'],
    [3, 6, '3) [ ] fourth'],
    [4, 7, '  + [x]'],
  ])('task %i is line %i and toggles to %j, skipping fenced code', (index, line, expected) => {
    const next = toggleTaskAt(note, index);
    expect(next).not.toBeNull();
    const lines = next!.split('\n');
    expect(lines[line]).toBe(expected);
    // Nothing else moves.
    expect(lines.filter((_, i) => i !== line)).toEqual(note.split('\n').filter((_, i) => i !== line));
  });

  it('answers nothing for a negative or missing index, and toggles back', () => {
    expect(toggleTaskAt(note, -1)).toBeNull();
    expect(toggleTaskAt(note, 5)).toBeNull();
    expect(toggleTaskAt('no tasks', 0)).toBeNull();
    expect(toggleTaskAt(toggleTaskAt(note, 2)!, 2)).toBe(note);
  });
});
