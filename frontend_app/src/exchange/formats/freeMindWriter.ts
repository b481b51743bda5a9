import type { MapNode } from '../../map';
import { firstLink, hasChildren, hasNote, nodeColor, walkTree } from './walkTree';
import { escapeFreeMind, noteHtml } from './xmlText';

const NOTICE =
  '<!-- To open this file, get the free mind mapping program FreeMind from https://freemind.sourceforge.io -->';

/** FreeMind ".mm": one element per line, every non-ASCII character as a reference. */
export function writeFreeMind(root: MapNode): string {
  let out = `<map version="1.1.0">\n${NOTICE}\n`;
  walkTree(
    root,
    ({ node, depth }) => {
      const attrs: string[] = [];
      const color = nodeColor(node);
      if (color !== null) attrs.push(`COLOR="${escapeFreeMind(color)}"`);
      if (node.collapsed === true) attrs.push('FOLDED="true"');
      const link = firstLink(node);
      if (link !== null) attrs.push(`LINK="${escapeFreeMind(link)}"`);
      if (depth === 1 && (node.side === 'left' || node.side === 'right')) attrs.push(`POSITION="${node.side}"`);
      attrs.push(`TEXT="${escapeFreeMind((node.text ?? '').replaceAll('\u0000', ' '))}"`);
      const tag = `<node ${attrs.join(' ')}`;
      if (!hasNote(node) && !hasChildren(node)) {
        out += `${tag}/>\n`;
        return;
      }
      out += `${tag}>\n`;
      if (hasNote(node))
        out += `<richcontent TYPE="NOTE">${noteHtml(node.notes ?? '', escapeFreeMind)}</richcontent>\n`;
    },
    ({ node }) => {
      if (hasNote(node) || hasChildren(node)) out += '</node>\n';
    },
  );
  return `${out}</map>\n`;
}
