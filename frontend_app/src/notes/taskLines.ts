// Task boxes in note text. Read mode numbers the boxes the Markdown
// converter draws; toggling finds the n-th box in the text. Both walk the
// lines with the same fence rule, so the n-th checkbox shown is the n-th
// box toggled, whatever fenced code lies before it.

const FENCE = /^\s*(`{3,}|~{3,})/;
const BARE_TASK = /^([ \t]*)(\[[ xX]\](?:\s|$).*)$/;
const TASK_LINE = /^(\s*(?:[-*+]|\d+[.)])?[ \t]*\[)([ xX])(\](?:\s|$))/;

/** Calls `visit` for every line outside fenced code, with its index; fence lines are never visited. */
function forLinesOutsideFences(lines: readonly string[], visit: (line: string, index: number) => boolean | void): void {
  let open: string | null = null;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i] as string;
    const fence = FENCE.exec(line);
    if (open === null) {
      if (fence) {
        open = (fence[1] as string)[0] as string;
        continue;
      }
      if (visit(line, i) === true) return;
    } else if (fence && (fence[1] as string)[0] === open) {
      open = null;
    }
  }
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

/** The text with its task box number `index` (from 0) ticked or cleared; null when there is none. */
export function toggleTaskAt(text: string, index: number): string | null {
  if (!Number.isInteger(index) || index < 0) return null;
  const lines = text.split('\n');
  let seen = 0;
  let result: string | null = null;
  forLinesOutsideFences(lines, (line, i) => {
    const m = TASK_LINE.exec(line);
    if (!m) return;
    if (seen++ !== index) return;
    const mark = m[2] === ' ' ? 'x' : ' ';
    lines[i] = `${m[1]}${mark}${m[3]}${line.slice(m[0].length)}`;
    result = lines.join('\n');
    return true;
  });
  return result;
}
