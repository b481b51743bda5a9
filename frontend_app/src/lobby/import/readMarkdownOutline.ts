// Reads a Markdown outline: headings and list items become branches, prose
// lines leaves, quotes notes.
import { ROOT_ID, type MapNode, type ProgressValue } from '../../map';
import { newImportNode } from './newImportNode';

function stripFrontMatter(text: string): string {
  const m = /^\s*(---|\+\+\+)[ \t]*\r?\n[\s\S]*?\r?\n\1[ \t]*(?:\r?\n|$)/.exec(text);
  return m ? text.slice(m[0].length) : text;
}

export function stripInlineMarkdown(text: string): string {
  return text
    .replace(/<!--[\s\S]*?-->/g, '')
    .replace(/\[\[([^\]|]+)\|([^\]]+)\]\]/g, '$2')
    .replace(/\[\[([^\]]+)\]\]/g, '$1')
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\*\*(.+?)\*\*/g, '$1')
    .replace(/~~(.+?)~~/g, '$1')
    .replace(/==(.+?)==/g, '$1')
    .replace(/`([^`]+)`/g, '$1')
    .replace(/\*(.+?)\*/g, '$1')
    .replace(/(^|\s)#[A-Za-z]\w*/g, '$1')
    .replace(/^#+\s*/, '')
    .replace(/\\([\\`*_[\]])/g, '$1')
    .replace(/ {2,}/g, ' ')
    .trim();
}

interface Prefixes {
  checked: boolean | null;
  progress: ProgressValue | null;
  icons: string[];
  rest: string;
}

function readPrefixes(text: string, checked: boolean | null): Prefixes {
  let rest = text;
  let box = checked;
  const task = /^\[([xX ])\]\s+/.exec(rest);
  if (task) {
    box = task[1] !== ' ';
    rest = rest.slice(task[0].length);
  }
  let progress: ProgressValue | null = null;
  const pct = /^\[(\d{1,3})%\]\s+/.exec(rest);
  if (pct && Number(pct[1]) <= 100) {
    const value = Number(pct[1]);
    // The map keeps quarter steps; the nearest one stands for any other value.
    progress = (Math.round(value / 25) * 25) as ProgressValue;
    rest = rest.slice(pct[0].length);
  }
  const icons: string[] = [];
  for (let icon = /^:([A-Za-z0-9]+):\s+/.exec(rest); icon; icon = /^:([A-Za-z0-9]+):\s+/.exec(rest)) {
    icons.push(icon[1] as string);
    rest = rest.slice(icon[0].length);
  }
  return { checked: box, progress, icons, rest };
}

function indentColumns(prefix: string): number {
  let columns = 0;
  for (const c of prefix) columns += c === '\t' ? 4 : 1;
  return columns;
}

export function readMarkdownOutline(text: string, title: string): MapNode {
  const root = newImportNode(title);
  const stack: Array<{ node: MapNode; level: number }> = [{ node: root, level: 0 }];
  let current = root;
  const parentFor = (level: number): MapNode => {
    while (stack.length > 1 && (stack[stack.length - 1] as { level: number }).level >= level) stack.pop();
    return (stack[stack.length - 1] as { node: MapNode }).node;
  };
  const branch = (parent: MapNode, level: number, raw: string, checked: boolean | null) => {
    const prefixes = readPrefixes(raw, checked);
    const node = newImportNode(stripInlineMarkdown(prefixes.rest));
    node.checked = prefixes.checked;
    node.progress = prefixes.progress;
    node.icons = prefixes.icons;
    parent.children.push(node);
    stack.push({ node, level });
    current = node;
  };

  for (const rawLine of stripFrontMatter(text).split(/\r?\n/)) {
    const line = rawLine.replace(/\s+$/, '');
    const trimmed = line.trim();
    if (trimmed === '' || /^(?:-{3,}|\*{3,}|_{3,}|\+{3,})$/.test(trimmed) || trimmed.startsWith('<!--')) continue;

    const heading = /^(#{1,6})\s+(.*)$/.exec(line);
    if (heading) {
      const level = (heading[1] as string).length;
      branch(parentFor(level), level, heading[2] as string, null);
      continue;
    }
    const item = /^([ \t]*)(?:[-*+]|\d+[.)])\s+(.*)$/.exec(line);
    if (item) {
      const indent = Math.floor(indentColumns(item[1] as string) / 2);
      let headingLevel = 0;
      for (const entry of stack) if (entry.level <= 6) headingLevel = entry.level;
      const level = headingLevel + 7 + indent;
      branch(parentFor(level), level, item[2] as string, null);
      continue;
    }
    if (trimmed.startsWith('Tags:')) {
      const tags = trimmed.slice(5).split(/\s+/).filter(Boolean).map((t) => t.replace(/^#/, ''));
      current.tags = [...(current.tags ?? []), ...tags];
      continue;
    }
    const link = /^🔗\s*(.*?)\s*<([^>]+)>$/.exec(trimmed);
    if (link) {
      current.urls = [...(current.urls ?? []), { label: link[1] as string, url: link[2] as string }];
      continue;
    }
    if (trimmed.startsWith('>')) {
      const quote = trimmed.replace(/^>\s?/, '').replace(/^\[![^\]]*\]\s*/, '');
      if (quote.trim() !== '') current.notes = current.notes ? `${current.notes}\n${quote}` : quote;
      continue;
    }
    if (trimmed.startsWith('📅') || trimmed.startsWith('📎')) continue;
    const top = (stack[stack.length - 1] as { node: MapNode }).node;
    const leaf = newImportNode(stripInlineMarkdown(trimmed));
    top.children.push(leaf);
    current = leaf;
  }

  if (root.children.length === 0) root.children.push(newImportNode('Imported content'));
  let reached = root;
  while (reached.children.length === 1 && (reached.children[0] as MapNode).text === reached.text) {
    reached = reached.children[0] as MapNode;
  }
  // A file whose one top heading holds everything (its own title) keeps that
  // heading's branches under the import title instead of one extra level.
  if (reached.children.length === 1 && (reached.children[0] as MapNode).children.length > 0) {
    reached = reached.children[0] as MapNode;
  }
  return { ...reached, id: ROOT_ID, text: title.trim() || reached.text };
}
