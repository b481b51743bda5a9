import { visibleTextLines, type MapNode } from '../../map';
import { escapeMarkdown } from './markdownText';
import { writeOutlineDate } from './outlineDates';

export interface OutlineOptions {
  /** Locale of the shown dates; the user's when absent. */
  locale?: string;
}

function prefix(node: MapNode): string {
  let out = '';
  if (node.checked === true) out += '[x] ';
  else if (node.checked === false) out += '[ ] ';
  if (node.progress !== null && node.progress !== undefined) out += `[${node.progress}%] `;
  const icons = node.icons ?? [];
  if (icons.length > 0) out += `${icons.map((name) => `:${name}:`).join(' ')} `;
  return out;
}

// A line break would end the item, and file reference lines are written as 📎
// lines of their own, so the item shows the drawn lines joined by spaces.
function itemText(node: MapNode): string {
  return visibleTextLines(node.text)
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .join(' ');
}

function writeNode(node: MapNode, depth: number, lines: string[], options: OutlineOptions): void {
  const itemIndent = depth === 0 ? '' : '  '.repeat(depth - 1);
  const detail = depth === 0 ? '  ' : '  '.repeat(depth + 1);
  const text = prefix(node) + escapeMarkdown(itemText(node));
  lines.push(depth === 0 ? `# ${text}` : `${itemIndent}- ${text}`);
  const note = (node.notes ?? '').trim();
  if (note !== '') for (const line of note.split('\n')) lines.push(`${detail}> ${line}`);
  const tags = node.tags ?? [];
  if (tags.length > 0) lines.push(`${detail}Tags: ${tags.map((t) => `#${t}`).join(' ')}`);
  const dates: string[] = [];
  if (node.startDate) dates.push(`Start: ${writeOutlineDate(node.startDate, options.locale)}`);
  if (node.endDate) dates.push(`End: ${writeOutlineDate(node.endDate, options.locale)}`);
  if (dates.length > 0) lines.push(`${detail}📅 ${dates.join(' · ')}`);
  for (const file of node.attachments ?? []) {
    lines.push(`${detail}📎 ${file.name} (${(file.size_bytes / 1024).toFixed(1)} KB)`);
  }
  for (const link of node.urls ?? []) {
    lines.push(`${detail}🔗 ${link.label ? `${escapeMarkdown(link.label)} ` : ''}<${link.url}>`);
  }
  for (const child of node.children) writeNode(child, depth + 1, lines, options);
}

/** The map as a Markdown outline: headings, nested items, notes as quotes; no final line break. */
export function writeMarkdownOutline(root: MapNode, title: string, options: OutlineOptions = {}): string {
  const lines: string[] = [];
  const heading = title.trim();
  if (heading !== '') {
    lines.push(`# ${escapeMarkdown(heading)}`, '');
    writeNode(root, 1, lines, options);
  } else {
    writeNode(root, 0, lines, options);
  }
  return lines.join('\n');
}
