// Task boxes in note text. The Read mode draws its boxes from the Markdown
// converter's tokens, and toggling finds the n-th box in those same tokens,
// so box n is always the task it shows: a task in a quote is counted, one in
// code, an HTML comment or a fence of four backticks is not, whatever the
// lines look like.
import { Lexer, type Token, type Tokens, type TokensList } from 'marked';

/** The converter's options; the renderer parses with these too. */
export const NOTE_MARKDOWN_OPTIONS = { gfm: true, breaks: false, async: false } as const;

const FENCE = /^\s*(`{3,}|~{3,})/;
const BARE_TASK = /^([ \t]*)(\[[ xX]\](?:\s|$).*)$/;
// An item's first line up to its box: indentation, marker, white space, "[".
const ITEM_BOX = /^[ \t]*(?:[-*+]|\d{1,9}[.)])[ \t]+\[(?=[ xX]\])/;

/** Calls `visit` for every line outside fenced code, with its index; fence lines are never visited. */
function forLinesOutsideFences(lines: readonly string[], visit: (line: string, index: number) => void): void {
  let open: string | null = null;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i] as string;
    const fence = FENCE.exec(line);
    if (open === null) {
      if (fence) {
        open = fence[1] as string;
        continue;
      }
      visit(line, i);
    } else if (fence && closesFence(line, fence[1] as string, open)) {
      open = null;
    }
  }
}

/** A fence closes on a run of its own character at least as long, with nothing after it. */
function closesFence(line: string, run: string, open: string): boolean {
  return run[0] === open[0] && run.length >= open.length && line.trim() === run;
}

/** Bare "[ ] text" lines outside fenced code become list items, so the converter draws their boxes. */
export function normalizeBareTasks(text: string): string {
  const lines = text.split('\n');
  let changed = false;
  forLinesOutsideFences(lines, (line, i) => {
    const m = BARE_TASK.exec(line);
    if (!m) return;
    lines[i] = `${m[1]}- ${m[2]}`;
    changed = true;
  });
  return changed ? lines.join('\n') : text;
}

/** The tokens the Read mode draws a note from. */
export function noteTokens(text: string): TokensList {
  return Lexer.lex(normalizeBareTasks(text), NOTE_MARKDOWN_OPTIONS);
}

/** Where a drawn box's mark character is, as line and column of the normalised text; null when it cannot be placed. */
type BoxAt = { line: number; column: number } | null;

const newlines = (text: string): number => {
  let n = 0;
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) n += 1;
  return n;
};

/** Whether the item draws a box of its own (loose items keep it inside their first paragraph). */
function drawsBox(item: Tokens.ListItem): boolean {
  return item.tokens.some(
    (t) => t.type === 'checkbox' || (t.type === 'paragraph' && (t.tokens ?? []).some((i) => i.type === 'checkbox')),
  );
}

/**
 * Every box the converter draws, in drawing order. Nested tokens are lexed
 * from their container's text with quote marks and indentation taken off each
 * line, so lines still match one to one: a box's line is found by counting
 * line breaks, and its column from the end of that line, which the item's own
 * first line ends.
 */
function boxesOf(tokens: readonly Token[], firstLine: number, lines: readonly string[], out: BoxAt[]): void {
  let line = firstLine;
  for (const token of tokens) {
    if (token.type === 'list') {
      let itemLine = line;
      for (const item of (token as Tokens.List).items) {
        if (item.task && drawsBox(item)) out.push(placeBox(item, itemLine, lines));
        boxesOf(item.tokens, itemLine, lines, out);
        itemLine += newlines(item.raw);
      }
    } else if (token.type === 'blockquote') {
      boxesOf((token as Tokens.Blockquote).tokens, line, lines, out);
    }
    line += newlines(token.raw);
  }
}

function placeBox(item: Tokens.ListItem, line: number, lines: readonly string[]): BoxAt {
  const first = item.raw.split('\n')[0] as string;
  const source = (lines[line] ?? '').replace(/\r$/, '');
  const m = ITEM_BOX.exec(first);
  if (!m || !source.endsWith(first)) return null;
  return { line, column: source.length - first.length + m[0].length };
}

/** The text with its task box number `index` (from 0, in drawing order) ticked or cleared; null when there is none. */
export function toggleTaskAt(text: string, index: number): string | null {
  if (!Number.isInteger(index) || index < 0) return null;
  const normalised = normalizeBareTasks(text);
  const normalLines = normalised.split('\n');
  const boxes: BoxAt[] = [];
  boxesOf(Lexer.lex(normalised, NOTE_MARKDOWN_OPTIONS), 0, normalLines, boxes);
  const box = boxes[index];
  if (!box) return null;
  const lines = text.split('\n');
  const original = lines[box.line] as string;
  // A bare box got "- " in front of it for the converter; the original line lacks those two characters.
  const column = original === normalLines[box.line] ? box.column : box.column - 2;
  const mark = original[column];
  if (mark === undefined || !/[ xX]/.test(mark) || original[column - 1] !== '[' || original[column + 1] !== ']')
    return null;
  lines[box.line] = original.slice(0, column) + (mark === ' ' ? 'x' : ' ') + original.slice(column + 1);
  return lines.join('\n');
}
