import { EditorSelection, EditorState, type TransactionSpec } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { renderNoteHtml } from '../renderNoteHtml';
import { continueMarkup, dedentLines, indentLines, linkTemplate, toggleWrap } from './notesKeymap';

/** A document with "|" as the cursor, or "«" and "»" around the selection. */
function stateOf(marked: string): EditorState {
  const anchor = marked.search(/[|«]/);
  const doc = marked.replace(/[|«»]/g, '');
  const head = marked.includes('»') ? marked.indexOf('»') - 1 : anchor;
  return EditorState.create({ doc, selection: EditorSelection.range(anchor, head) });
}

function apply(state: EditorState, spec: TransactionSpec | null): string | null {
  if (!spec) return null;
  const next = state.update(spec).state;
  const { from, to } = next.selection.main;
  const doc = next.doc.toString();
  return from === to
    ? `${doc.slice(0, from)}|${doc.slice(from)}`
    : `${doc.slice(0, from)}«${doc.slice(from, to)}»${doc.slice(to)}`;
}

describe('the note editor keys', () => {
  it('text typed after leaving a task list is a paragraph of its own when the note is read', () => {
    const state = stateOf('- [ ] milk\n- [ ] |');
    const typed = apply(state, continueMarkup(state))!.replace('|', 'Then the shop');
    const read = new DOMParser().parseFromString(renderNoteHtml(typed), 'text/html');
    expect(read.querySelectorAll('li')).toHaveLength(1);
    expect(read.querySelector('li')?.textContent).not.toContain('Then the shop');
    expect(read.querySelector('body > p')?.textContent).toBe('Then the shop');
  });

  it.each([
    ['checked task continues unchecked', '- [x] done|', '- [x] done\n- [ ] |'],
    ['numbered item counts on', '  3) three|', '  3) three\n  4) |'],
    ['bullet keeps its mark', '* a|', '* a\n* |'],
    // A blank line after the block: text typed next is a paragraph of its own in the read view too.
    ['empty item ends the list', 'a\n- [ ] |', 'a\n\n|'],
    ['empty task ends a task list', '- [x] done\n- [ ] |', '- [x] done\n\n|'],
    ['empty item on the first line just empties it', '- |', '|'],
    ['empty item after a blank line adds no second one', '\n- |', '\n|'],
    ['quote continues', '> said|', '> said\n> |'],
    ['empty quote ends', '> |', '|'],
    ['empty quote line ends a quote', '> said\n> |', '> said\n\n|'],
    ['plain line is not handled', 'plain|', null],
  ])('Enter: %s', (_, before, after) => {
    const state = stateOf(before);
    expect(apply(state, continueMarkup(state))).toBe(after);
  });

  it.each([
    ['Tab indents every touched line once', indentLines, '«a\nb»', '  «a\n  b»'],
    ['Shift-Tab removes one space', dedentLines, ' |a', '|a'],
    ['Shift-Tab removes at most two', dedentLines, '   |a', ' |a'],
    ['Shift-Tab leaves a tab alone', dedentLines, '\t|a', null],
  ] as const)('%s', (_, command, before, after) => {
    const state = stateOf(before);
    expect(apply(state, command(state))).toBe(after);
  });

  it.each([
    ['unwraps a wrapped word, keeping it selected', '«**word**»', '«word»'],
    ['wraps the placeholder with it selected', '|', '**«bold text»**'],
    ['wraps a selection', 'a «b» c', 'a **«b»** c'],
  ])('Mod-b %s', (_, before, after) => {
    const state = stateOf(before);
    expect(apply(state, toggleWrap('**', 'bold text')(state))).toBe(after);
  });

  it('Mod-k writes a link template with the cursor before the closing parenthesis', () => {
    const state = stateOf('see «docs»');
    expect(apply(state, linkTemplate(state))).toBe('see [docs](https://|)');
    const empty = stateOf('|');
    expect(apply(empty, linkTemplate(empty))).toBe('[link text](https://|)');
  });
});
