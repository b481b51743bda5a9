import { describe, expect, it } from 'vitest';
import { renderNoteHtml } from './renderNoteHtml';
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
    [
      'a shorter run does not close',
      '````\n```\n[ ] literal\n````\n[ ] real',
      '````\n```\n[ ] literal\n````\n- [ ] real',
    ],
  ])('%s', (_, text, expected) => {
    expect(normalizeBareTasks(text)).toBe(expected);
  });

  it('returns the same string when nothing changed', () => {
    const text = '# Title\n\n- [ ] a';
    expect(normalizeBareTasks(text)).toBe(text);
  });
});

/** Checked state of every box the Read mode draws, in order. */
function drawnBoxes(text: string): boolean[] {
  const host = document.createElement('div');
  host.innerHTML = renderNoteHtml(text, { ownOrigin: 'http://localhost', numberTasks: true });
  return Array.from(host.querySelectorAll<HTMLInputElement>('input[data-task-index]'), (box) => box.checked);
}

describe('toggleTaskAt', () => {
  // Each note: the line every drawn box stands on, in drawing order.
  const cases: Array<[string, string[], number[]]> = [
    ['plain and ordered', ['- [ ] a', '* [x] b', '3) [X] c', '1. [ ] d'], [0, 1, 2, 3]],
    ['bare boxes', ['[ ] bare', 'text', '  [x] indented bare'], [0, 2]],
    ['nested', ['- [ ] a', '  - [x] b', '    - [ ] c', '- [ ] d'], [0, 1, 2, 3]],
    ['loose list', ['- [ ] a', '', '- [x] b'], [0, 2]],
    ['fenced code is not counted', ['- [ ] a', '```', '- [ ] code', '```', '- [ ] b'], [0, 4]],
    ['a task in a quote is counted', ['> - [ ] q', '> - [x] r', '', '- [ ] after'], [0, 1, 3]],
    ['indented code is not counted', ['text', '', '    - [ ] code', '', '- [ ] real'], [4]],
    ['an HTML comment is not counted', ['<!--', '- [ ] hidden', '-->', '', '- [ ] real'], [4]],
    ['an empty task draws no box', ['- [ ]', '- [ ] real'], [1]],
    ['four backticks around three', ['````', '```', '- [ ] code', '```', '````', '- [ ] real'], [5]],
    ['table and inline code draw none', ['| [ ] a |', '|---|', '| b |', '', '`- [ ] x`', '- [ ] real'], [5]],
    ['carriage returns', ['- [ ] a\r', '- [ ] b\r'], [0, 1]],
  ];

  it.each(cases)('%s: box n is the task on its line, and only it flips', (_, lines, boxLines) => {
    const note = lines.join('\n');
    const before = drawnBoxes(note);
    expect(before).toHaveLength(boxLines.length);
    boxLines.forEach((line, index) => {
      const next = toggleTaskAt(note, index);
      expect(next).not.toBeNull();
      const changed = next!.split('\n').flatMap((l, i) => (l !== lines[i] ? [i] : []));
      expect(changed).toEqual([line]);
      expect(drawnBoxes(next!)).toEqual(before.map((checked, i) => (i === index ? !checked : checked)));
      // Twice gives the note again, a capital X coming back as x.
      expect(toggleTaskAt(next!, index)!.toLowerCase()).toBe(note.toLowerCase());
    });
    expect(toggleTaskAt(note, boxLines.length)).toBeNull();
  });

  it('answers nothing for a negative or fractional index, or a note without tasks', () => {
    expect(toggleTaskAt('- [ ] a', -1)).toBeNull();
    expect(toggleTaskAt('- [ ] a', 0.5)).toBeNull();
    expect(toggleTaskAt('no tasks', 0)).toBeNull();
  });
});
