import { ROOT_ID, type MapNode } from '../../map';
import { htmlToText } from './htmlToText';
import { importNode } from './importNode';
import { normalizeImportedTree } from './normalizeImportedTree';
import { parseXml } from './parseXml';
import { richText } from './richText';
import { childElements, firstChild, firstDescendant, readXmlTree, xmlTreeOf, type XmlElement } from './xmlTree';

export const MM_ERRORS = {
  invalidPrefix: 'Invalid .mm file: ',
  noMap: 'No <map> element found in file',
  noRoot: (freeplane: boolean) => `No root node found in ${freeplane ? 'FreePlane' : 'FreeMind'} file`,
} as const;

export const ENCRYPTED_BRANCH_NOTE = '🔒 Encrypted branch (password-protected in the source app — not imported)';

const HTML_TEXT = /^\s*<html[\s>]/i;

/** The document's tree: read here when plain, else by the browser's parser (which also explains what is wrong). */
function documentTree(text: string): XmlElement {
  const plain = readXmlTree(text);
  if (plain) return plain;
  const doc = parseXml(text, MM_ERRORS.invalidPrefix);
  return xmlTreeOf(doc.documentElement);
}

function findMap(top: XmlElement): XmlElement | null {
  return top.localName === 'map' ? top : firstDescendant(top, (el) => el.name === 'map');
}

function richContent(node: XmlElement, type: string): string | null {
  const rich = childElements(node, 'richcontent').find((r) => (r.getAttribute('TYPE') ?? '').toUpperCase() === type);
  if (!rich) return null;
  const body = firstDescendant(rich, (el) => el.localName === 'body');
  // A note's paragraphs stand apart by a blank line, as its writer made them (and as HTML shows them).
  return richText(body ?? rich, type === 'NOTE');
}

function nodeText(node: XmlElement): string {
  const attr = node.getAttribute('TEXT') ?? '';
  const isHtml = HTML_TEXT.test(attr);
  if (attr !== '' && !isHtml) return attr;
  const rich = richContent(node, 'NODE');
  if (rich) return rich;
  return isHtml ? htmlToText(attr) : attr;
}

function readNode(el: XmlElement): MapNode {
  const fields: Partial<MapNode> = {};
  const color = el.getAttribute('COLOR') || el.getAttribute('BACKGROUND_COLOR');
  if (color) fields.color = color;
  if (el.getAttribute('FOLDED') === 'true') fields.collapsed = true;
  const position = el.getAttribute('POSITION');
  if (position === 'left' || position === 'right') fields.side = position;
  const link = el.getAttribute('LINK');
  if (link) fields.urls = [{ url: link, label: '' }];
  let note = richContent(el, 'NOTE') ?? '';
  if (el.hasAttribute('ENCRYPTED_CONTENT'))
    note = note === '' ? ENCRYPTED_BRANCH_NOTE : `${note}\n\n${ENCRYPTED_BRANCH_NOTE}`;
  if (note !== '') fields.notes = note;
  return importNode(nodeText(el), fields);
}

/** FreeMind and Freeplane ".mm" files. */
export function readMindMapXml(text: string, title: string): MapNode {
  const map = findMap(documentTree(text));
  if (!map) throw new Error(MM_ERRORS.noMap);
  const freeplane = /^freeplane/i.test(map.getAttribute('version') ?? '');
  const rootEl = firstChild(map, 'node');
  if (!rootEl) throw new Error(MM_ERRORS.noRoot(freeplane));

  const root = readNode(rootEl);
  // Children of an encrypted node are the hidden branch: not read.
  const stack: Array<[XmlElement, MapNode]> = [[rootEl, root]];
  while (stack.length > 0) {
    const [el, node] = stack.pop() as [XmlElement, MapNode];
    if (el.hasAttribute('ENCRYPTED_CONTENT')) continue;
    for (const childEl of childElements(el, 'node')) {
      const child = readNode(childEl);
      node.children.push(child);
      stack.push([childEl, child]);
    }
  }
  root.id = ROOT_ID;
  if (title.trim() !== '') root.text = title;
  return normalizeImportedTree(root);
}
