import type { MapNode } from '../../map';
import { firstLink, hasChildren, nodeColor, walkTree } from './walkTree';
import { cdata, cleanXmlText, trimNoteEdges, escapeXmlAttribute, indent as pad } from './xmlText';

/** WiseMapping ".wxml": topics placed left or right of the centre by side, siblings 80 px apart. */
export function writeWiseMapping(root: MapNode): string {
  const lines = ['<map version="tango" layout="mindmap">'];
  const sides = new Map<MapNode, 'left' | 'right' | undefined>();
  const opened = new Set<MapNode>();
  let counter = 0;
  walkTree(
    root,
    ({ node, depth, parent, index }) => {
      const d = depth + 1;
      const side = node.side ?? (parent ? sides.get(parent) : undefined);
      sides.set(node, side);
      counter += 1;
      const attrs: string[] = [];
      if (parent === null) {
        attrs.push('central="true"');
      } else {
        const x = (side === 'left' ? -1 : 1) * (150 + 40 * d);
        attrs.push(`position="${x},${80 * index - 40}"`, `order="${index}"`);
      }
      const text = cleanXmlText(node.text ?? '');
      const multiLine = /[\r\n]/.test(text);
      if (text !== '' && !multiLine) attrs.push(`text="${escapeXmlAttribute(text)}"`);
      attrs.push(`id="${counter}"`);
      const color = nodeColor(node);
      if (color !== null) attrs.push(`bgColor="${escapeXmlAttribute(color)}"`);
      if (parent !== null && node.collapsed === true && hasChildren(node)) attrs.push('shrink="true"');

      const content: string[] = [];
      if (multiLine) content.push(`${pad(d + 1)}<text>${cdata(text)}</text>`);
      const note = trimNoteEdges(cleanXmlText(node.notes ?? ''));
      if (note !== '') content.push(`${pad(d + 1)}<note>${cdata(note)}</note>`);
      const link = firstLink(node);
      if (link !== null) content.push(`${pad(d + 1)}<link url="${escapeXmlAttribute(link)}" urlType="url"/>`);
      const tag = `${pad(d)}<topic ${attrs.join(' ')}`;
      if (content.length === 0 && !hasChildren(node)) {
        lines.push(`${tag}/>`);
        return;
      }
      lines.push(`${tag}>`, ...content);
      opened.add(node);
    },
    ({ node, depth }) => {
      if (opened.has(node)) lines.push(`${pad(depth + 1)}</topic>`);
    },
  );
  lines.push('</map>');
  return lines.join('\n');
}
