import type { MapNode } from '../../map';
import { firstLink, hasChildren, hasNote, nodeColor, walkTree } from './walkTree';
import { escapeXmlAttribute, escapeXmlText, noteHtml, indent as pad } from './xmlText';

/** Freeplane ".mm": indented, characters kept as they are, ids from the clock and a per-export counter. */
export function writeFreeplane(root: MapNode, now: () => number = Date.now): string {
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<map version="freeplane 1.9.0">'];
  const time = now();
  let counter = 0;
  walkTree(
    root,
    ({ node, depth }) => {
      const d = depth + 1;
      counter += 1;
      const attrs = [`TEXT="${escapeXmlAttribute(node.text ?? '')}"`, `ID="ID_${time}${counter}"`];
      const color = nodeColor(node);
      if (color !== null) attrs.push(`COLOR="${escapeXmlAttribute(color)}"`);
      if (node.side === 'left' || node.side === 'right') attrs.push(`POSITION="${node.side}"`);
      if (node.collapsed === true) attrs.push('FOLDED="true"');
      const link = firstLink(node);
      if (link !== null) attrs.push(`LINK="${escapeXmlAttribute(link)}"`);
      const tag = `${pad(d)}<node ${attrs.join(' ')}`;
      if (!hasNote(node) && !hasChildren(node)) {
        lines.push(`${tag}/>`);
        return;
      }
      lines.push(`${tag}>`);
      if (hasNote(node)) {
        lines.push(
          `${pad(d + 1)}<richcontent TYPE="NOTE">`,
          pad(d + 2) + noteHtml(node.notes ?? '', escapeXmlText),
          `${pad(d + 1)}</richcontent>`,
        );
      }
    },
    ({ node, depth }) => {
      if (hasNote(node) || hasChildren(node)) lines.push(`${pad(depth + 1)}</node>`);
    },
  );
  lines.push('</map>');
  return lines.join('\n');
}
