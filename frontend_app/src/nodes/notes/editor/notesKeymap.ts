// The note editor's own keys: list and quote continuation where the
// Markdown mode's own does not apply, indentation, emphasis and links.
import { EditorSelection, type EditorState, type Transaction, type TransactionSpec } from '@codemirror/state';
import type { EditorView, KeyBinding } from '@codemirror/view';

const LIST_LINE = /^(\s*)([-*+]|(\d+)([.)]))(\s+)(\[[ xX]\]\s+)?/;
const QUOTE_LINE = /^(\s*>\s?)/;

type Command = (state: EditorState) => TransactionSpec | null;

/**
 * Ends a list or quote on its empty last line. Text typed on a line right
 * under the block would still belong to it in Markdown (a lazy continuation),
 * so the read view would put it inside the last item while this editor shows
 * a new paragraph: a blank line after the block keeps both in agreement.
 */
function endBlock(state: EditorState, line: { number: number; from: number; to: number }): TransactionSpec {
  const above = line.number > 1 ? state.doc.line(line.number - 1).text : '';
  const insert = above.trim() === '' ? '' : '\n';
  return { changes: { from: line.from, to: line.to, insert }, selection: { anchor: line.from + insert.length } };
}

/** Enter on a list or quote line: continue it, or end it on an empty item. */
export const continueMarkup: Command = (state) => {
  const main = state.selection.main;
  if (!main.empty) return null;
  const line = state.doc.lineAt(main.head);
  const list = LIST_LINE.exec(line.text);
  if (list) {
    if (line.text.trim() === list[0].trim()) return endBlock(state, line);
    const indent = list[1] as string;
    const marker = list[3] !== undefined ? `${Number(list[3]) + 1}${list[4]}` : (list[2] as string);
    const insert = `\n${indent}${marker} ${list[6] ? '[ ] ' : ''}`;
    return { changes: { from: main.head, insert }, selection: { anchor: main.head + insert.length } };
  }
  const quote = QUOTE_LINE.exec(line.text);
  if (quote) {
    if (line.text.trim() === '>') return endBlock(state, line);
    const insert = `\n${quote[1]}`;
    return { changes: { from: main.head, insert }, selection: { anchor: main.head + insert.length } };
  }
  return null;
};

function touchedLines(state: EditorState): number[] {
  const lines = new Set<number>();
  for (const range of state.selection.ranges) {
    const first = state.doc.lineAt(range.from).number;
    const last = state.doc.lineAt(range.to).number;
    for (let n = first; n <= last; n++) lines.add(n);
  }
  return [...lines].sort((a, b) => a - b);
}

export const indentLines: Command = (state) => ({
  changes: touchedLines(state).map((n) => ({ from: state.doc.line(n).from, insert: '  ' })),
});

/** Removes one or two leading spaces from each touched line; tabs are left alone. */
export const dedentLines: Command = (state) => {
  const changes = touchedLines(state).flatMap((n) => {
    const line = state.doc.line(n);
    const spaces = /^ {1,2}/.exec(line.text)?.[0].length ?? 0;
    return spaces > 0 ? [{ from: line.from, to: line.from + spaces }] : [];
  });
  return changes.length > 0 ? { changes } : null;
};

export function toggleWrap(marker: string, placeholder: string): Command {
  return (state) => {
    const main = state.selection.main;
    const text = state.sliceDoc(main.from, main.to);
    if (text.length >= marker.length * 2 && text.startsWith(marker) && text.endsWith(marker)) {
      const inner = text.slice(marker.length, text.length - marker.length);
      return {
        changes: { from: main.from, to: main.to, insert: inner },
        selection: EditorSelection.range(main.from, main.from + inner.length),
      };
    }
    const body = text === '' ? placeholder : text;
    const start = main.from + marker.length;
    return {
      changes: { from: main.from, to: main.to, insert: `${marker}${body}${marker}` },
      selection: EditorSelection.range(start, start + body.length),
    };
  };
}

export const linkTemplate: Command = (state) => {
  const main = state.selection.main;
  const text = state.sliceDoc(main.from, main.to) || 'link text';
  const insert = `[${text}](https://)`;
  return { changes: { from: main.from, to: main.to, insert }, selection: { anchor: main.from + insert.length - 1 } };
};

function run(command: Command, userEvent: string) {
  return (view: EditorView): boolean => {
    const spec = command(view.state);
    if (!spec) return false;
    view.dispatch({ ...spec, scrollIntoView: true, userEvent } as TransactionSpec & Partial<Transaction>);
    return true;
  };
}

export const notesKeymap: readonly KeyBinding[] = [
  { key: 'Enter', run: run(continueMarkup, 'input') },
  { key: 'Tab', run: run(indentLines, 'input.indent'), shift: run(dedentLines, 'delete.dedent') },
  { key: 'Mod-b', run: run(toggleWrap('**', 'bold text'), 'input') },
  { key: 'Mod-i', run: run(toggleWrap('*', 'italic text'), 'input') },
  { key: 'Mod-k', run: run(linkTemplate, 'input') },
];
