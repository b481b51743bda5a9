import { ROOT_ID, type MapNode } from '../../map';
import { importNode } from './importNode';
import { normalizeImportedTree } from './normalizeImportedTree';
import { childElements, firstChild, parseXml } from './parseXml';
import { trimNoteEdges } from './xmlText';

export const WISEMAPPING_ERRORS = {
  invalidPrefix: 'Invalid WiseMapping file: ',
  noMap: 'No <map> element found in WiseMapping file',
  noRoot: 'No root topic found in WiseMapping file',
} as const;

/** A topic's `order`; absent or not a number counts as 0. */
function order(el: Element): number {
  const n = Number.parseInt(el.getAttribute('order') ?? '', 10);
  return Number.isFinite(n) ? n : 0;
}

const byOrder = (topics: Element[]): Element[] => topics.slice().sort((a, b) => order(a) - order(b));

function sideOf(el: Element): 'left' | 'right' {
  const position = (el.getAttribute('position') ?? '').trim();
  if (position === 'left' || position === 'right') return position;
  const x = Number.parseFloat(position.split(',')[0] ?? '');
  return x < 0 ? 'left' : 'right';
}

function readTopic(el: Element): MapNode {
  let text = 'Untitled';
  if (el.hasAttribute('text')) text = el.getAttribute('text') ?? '';
  else {
    const textEl = firstChild(el, 'text');
    if (textEl) text = (textEl.textContent ?? '').trim();
  }
  const fields: Partial<MapNode> = {};
  const color = el.getAttribute('bgColor');
  if (color) fields.color = color;
  if (el.getAttribute('shrink') === 'true') fields.collapsed = true;
  // Older files hold the note in the element's `text` attribute.
  const noteEl = firstChild(el, 'note');
  const note = trimNoteEdges(noteEl?.getAttribute('text') || noteEl?.textContent || '');
  if (note !== '') fields.notes = note;
  const url = firstChild(el, 'link')?.getAttribute('url');
  if (url) fields.urls = [{ url, label: '' }];
  return importNode(text, fields);
}

// With a stack, so deep files cannot overflow; children of the central topic get a side.
function readDescendants(stack: Array<[Element, MapNode]>, centralEl: Element): void {
  while (stack.length > 0) {
    const [el, node] = stack.pop() as [Element, MapNode];
    for (const childEl of byOrder(childElements(el, 'topic'))) {
      const child = readTopic(childEl);
      if (el === centralEl) child.side = sideOf(childEl);
      node.children.push(child);
      stack.push([childEl, child]);
    }
  }
}

/** WiseMapping ".wxml" files, with floating topics added under the root. */
export function readWiseMapping(text: string, title: string): MapNode {
  const doc = parseXml(text, WISEMAPPING_ERRORS.invalidPrefix);
  const map =
    doc.documentElement?.localName === 'map' ? doc.documentElement : (doc.getElementsByTagName('map')[0] ?? null);
  if (!map) throw new Error(WISEMAPPING_ERRORS.noMap);
  const topLevel = childElements(map, 'topic');
  const centralEl = topLevel.find((t) => t.getAttribute('central') === 'true') ?? topLevel[0];
  if (!centralEl) throw new Error(WISEMAPPING_ERRORS.noRoot);

  const root = readTopic(centralEl);
  const floating = byOrder(topLevel.filter((t) => t !== centralEl)).map((el): [Element, MapNode] => [
    el,
    readTopic(el),
  ]);
  readDescendants([[centralEl, root]], centralEl);
  for (const [el, node] of floating) {
    node.side = sideOf(el);
    root.children.push(node);
  }
  readDescendants(floating, centralEl);
  root.id = ROOT_ID;
  if (title.trim() !== '') root.text = title;
  return normalizeImportedTree(root);
}
