import { EditorSelection, EditorState, type TransactionSpec } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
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
  it.each([
    ['checked task continues unchecked', '- [x] done|', '- [x] done\n- [ ] |'],
    ['numbered item counts on', '  3) three|', '  3) three\n  4) |'],
    ['bullet keeps its mark', '* a|', '* a\n* |'],
    ['empty item ends the list', 'a\n- [ ] |', 'a\n|'],
    ['quote continues', '> said|', '> said\n> |'],
    ['empty quote ends', '> |', '|'],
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
