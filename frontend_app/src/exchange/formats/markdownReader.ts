import { ROOT_ID, type MapNode, type ProgressValue } from '../../map';
import { importNode } from './importNode';
import { readInlineText, unescapeMarkdown } from './markdownText';
import { readOutlineDate } from './outlineDates';

export const IMPORTED_CONTENT = 'Imported content';

const FRONT_MATTER = /^\s*(---|\+\+\+)[ \t]*\r?\n[\s\S]*?\r?\n\1[ \t]*(?:\r?\n|$)/;
const RULE = /^(-{3,}|\*{3,}|_{3,}|\+{3,})$/;
const HEADING = /^(#{1,6})\s+(.*)$/;
const LIST_ITEM = /^([ \t]*)(?:[-*+]|\d+[.)])\s+(.*)$/;
const TASK_BOX = /^\[([xX ])\](?:\s+|$)/;
const CHECK_PREFIX = /^\[([xX ])\](?:\s+|$)/;
const PROGRESS_PREFIX = /^\[(\d{1,3})%\]\s+/;
const ICON_PREFIX = /^:([A-Za-z0-9]+):\s+/;
const LINK_LINE = /^🔗\s*(.*?)\s*<([^>]*)>$/;
const FILE_LINE = /^📎\s/;
const QUOTE = /^>\s?(.*)$/;
const CALLOUT = /^\[![^\]]*\]\s*/;

interface Prefixes {
  checked: boolean | null;
  progress: ProgressValue | null;
  icons: string[];
  rest: string;
}

function readPrefixes(text: string): Prefixes {
  let rest = text;
  let checked: boolean | null = null;
  let progress: ProgressValue | null = null;
  const icons: string[] = [];
  const box = CHECK_PREFIX.exec(rest);
  if (box) {
    checked = box[1] !== ' ';
    rest = rest.slice(box[0].length);
  }
  const pct = PROGRESS_PREFIX.exec(rest);
  if (pct) {
    progress = Math.min(100, Number(pct[1])) as ProgressValue;
    rest = rest.slice(pct[0].length);
  }
  for (let icon = ICON_PREFIX.exec(rest); icon; icon = ICON_PREFIX.exec(rest)) {
    icons.push(icon[1] as string);
    rest = rest.slice(icon[0].length);
  }
  return { checked, progress, icons, rest };
}

function nodeFrom(text: string, checked?: boolean | null): MapNode {
  const p = readPrefixes(text);
  return importNode(readInlineText(p.rest), {
    checked: checked === undefined ? p.checked : checked,
    progress: p.progress,
    icons: p.icons,
  });
}

function indentLevel(indent: string): number {
  let columns = 0;
  for (const c of indent) columns += c === '\t' ? 4 : 1;
  return Math.floor(columns / 2);
}

function addNote(node: MapNode, line: string): void {
  node.notes = node.notes ? `${node.notes}\n${line}` : line;
}

// Detail lines belong to the current node; answers false for other lines.
function readDetail(line: string, node: MapNode): boolean {
  if (line.startsWith('Tags:')) {
    const tags = line
      .slice(5)
      .split(/\s+/)
      .map((w) => w.replace(/^#/, ''))
      .filter((w) => w !== '');
    node.tags = [...(node.tags ?? []), ...tags];
    return true;
  }
  if (line.startsWith('📅')) {
    for (const part of line.slice(2).trim().split(' · ')) {
      const p = part.trim();
      if (p.startsWith('Start:')) node.startDate = readOutlineDate(p.slice(6));
      else if (p.startsWith('End:')) node.endDate = readOutlineDate(p.slice(4));
    }
    return true;
  }
  const link = LINK_LINE.exec(line);
  if (link) {
    node.urls = [...(node.urls ?? []), { label: unescapeMarkdown(link[1] ?? ''), url: link[2] ?? '' }];
    return true;
  }
  if (FILE_LINE.test(line)) {
    // The outline names files but carries no file id: a reference without
    // an id could never open, so the line is kept as note text.
    addNote(node, line);
    return true;
  }
  return false;
}

function unwrap(root: MapNode, headings: ReadonlySet<MapNode>): MapNode {
  let node = root;
  while (node.children.length === 1 && (node.children[0] as MapNode).text === node.text)
    node = node.children[0] as MapNode;
  // A file of this system's writer holds one item below its title heading:
  // that item is the map's root. Only a heading is skipped so, never an item.
  const only = node.children.length === 1 ? (node.children[0] as MapNode) : null;
  if (node !== root && headings.has(node) && only && !headings.has(only)) node = only;
  return node;
}

/** Reads a Markdown outline (headings, nested lists, quotes as notes) into a root node. */
export function readMarkdownOutline(text: string, title: string): MapNode {
  const body = text.replace(FRONT_MATTER, '');
  const root = importNode(title);
  root.text = title;
  const stack: { node: MapNode; level: number }[] = [{ node: root, level: 0 }];
  let current = root;
  const headings = new Set<MapNode>();
  const parentFor = (level: number): MapNode => {
    while (stack.length > 1 && (stack[stack.length - 1] as { level: number }).level >= level) stack.pop();
    return (stack[stack.length - 1] as { node: MapNode }).node;
  };
  const push = (parent: MapNode, node: MapNode, level: number) => {
    parent.children.push(node);
    stack.push({ node, level });
    current = node;
  };

  for (const rawLine of body.split(/\r?\n/)) {
    const line = rawLine.replace(/\s+$/, '');
    const trimmed = line.trim();
    if (trimmed === '' || RULE.test(trimmed) || trimmed.startsWith('<!--')) continue;

    const heading = HEADING.exec(line);
    if (heading) {
      const level = (heading[1] as string).length;
      const node = nodeFrom(heading[2] as string);
      headings.add(node);
      push(parentFor(level), node, level);
      continue;
    }
    const item = LIST_ITEM.exec(line);
    if (item) {
      let rest = item[2] as string;
      let checked: boolean | null | undefined;
      const box = TASK_BOX.exec(rest);
      if (box) {
        checked = box[1] !== ' ';
        rest = rest.slice(box[0].length);
      }
      let headingLevel = 0;
      for (const entry of stack) if (entry.level <= 6) headingLevel = entry.level;
      const level = headingLevel + 7 + indentLevel(item[1] as string);
      push(parentFor(level), nodeFrom(rest, checked), level);
      continue;
    }
    if (readDetail(trimmed, current)) continue;
    const quote = QUOTE.exec(trimmed);
    if (quote) {
      const note = (quote[1] as string).replace(CALLOUT, '');
      if (note.trim() !== '') addNote(current, note);
      continue;
    }
    const top = (stack[stack.length - 1] as { node: MapNode }).node;
    const node = importNode(readInlineText(trimmed));
    top.children.push(node);
    current = node;
  }

  if (root.children.length === 0) root.children.push(importNode(IMPORTED_CONTENT));
  const reached = unwrap(root, headings);
  reached.id = ROOT_ID;
  if (title.trim() !== '') reached.text = title;
  return reached;
}
