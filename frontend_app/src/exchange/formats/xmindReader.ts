import { unzipSync, strFromU8, type UnzipFileInfo } from 'fflate';
import { ROOT_ID, type MapNode } from '../../map';
import { importNode } from './importNode';
import { normalizeImportedTree } from './normalizeImportedTree';
import { ENTITY_REFUSAL, childElements, firstChild, parseXml } from './parseXml';
import { XMIND_ENTRY_LIMIT, XMIND_ERRORS, XMIND_FOLDED, XMIND_JSON_ENTRY, XMIND_XML_ENTRY } from './xmindFormat';

type Entries = Record<string, Uint8Array>;

/**
 * Only the two content entries are unpacked, and only when their declared
 * size is within the limit; the inflater writes into a buffer of exactly
 * that size, so a file that lies about it cannot grow further.
 */
function unpack(bytes: Uint8Array): Entries {
  let tooLarge: string | null = null;
  let entries: Entries;
  try {
    entries = unzipSync(bytes, {
      filter: (file: UnzipFileInfo) => {
        if (file.name !== XMIND_JSON_ENTRY && file.name !== XMIND_XML_ENTRY) return false;
        if (file.originalSize > XMIND_ENTRY_LIMIT) {
          tooLarge ??= file.name;
          return false;
        }
        return true;
      },
    });
  } catch {
    throw new Error(XMIND_ERRORS.notZip);
  }
  if (tooLarge !== null) throw new Error(XMIND_ERRORS.tooLarge(tooLarge));
  return entries;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const stringOr = (value: unknown): string | null => (typeof value === 'string' ? value : null);

function jsonTopic(topic: Record<string, unknown>): MapNode {
  const fields: Partial<MapNode> = {};
  const notes = isRecord(topic.notes) && isRecord(topic.notes.plain) ? stringOr(topic.notes.plain.content) : null;
  if (notes !== null && notes.trim() !== '') fields.notes = notes.trim();
  const href = stringOr(topic.href);
  if (href) fields.urls = [{ url: href, label: '' }];
  const props = isRecord(topic.style) && isRecord(topic.style.properties) ? topic.style.properties : {};
  const color = stringOr(props['background-color']) || stringOr(props['fill-color']) || stringOr(props['svg:fill']);
  if (color) fields.color = color;
  if (topic.branch === XMIND_FOLDED) fields.collapsed = true;
  return importNode(stringOr(topic.title) ?? '', fields);
}

function attached(topic: Record<string, unknown>): Record<string, unknown>[] {
  const list = isRecord(topic.children) ? topic.children.attached : null;
  return Array.isArray(list) ? list.filter(isRecord) : [];
}

function fromJson(text: string): MapNode {
  let sheets: unknown;
  try {
    sheets = JSON.parse(text);
  } catch {
    throw new Error(XMIND_ERRORS.badJson);
  }
  const first: unknown = Array.isArray(sheets) ? sheets[0] : null;
  if (!isRecord(first) || !isRecord(first.rootTopic)) throw new Error(XMIND_ERRORS.noRoot);
  const root = jsonTopic(first.rootTopic);
  const stack: Array<[Record<string, unknown>, MapNode]> = [[first.rootTopic, root]];
  while (stack.length > 0) {
    const [topic, node] = stack.pop() as [Record<string, unknown>, MapNode];
    for (const childTopic of attached(topic)) {
      const child = jsonTopic(childTopic);
      node.children.push(child);
      stack.push([childTopic, child]);
    }
  }
  return root;
}

function xmlTopic(el: Element): MapNode {
  const fields: Partial<MapNode> = {};
  const notes = firstChild(el, 'notes');
  const plain = notes && firstChild(notes, 'plain');
  // The workbook's own form holds the text in <plain> itself; some writers wrap it in <content>.
  const note = ((plain && firstChild(plain, 'content')) ?? plain)?.textContent?.trim() ?? '';
  if (note !== '') fields.notes = note;
  if (el.getAttribute('branch') === XMIND_FOLDED) fields.collapsed = true;
  const href = el.getAttribute('xlink:href') || el.getAttribute('href');
  if (href) fields.urls = [{ url: href, label: '' }];
  return importNode((firstChild(el, 'title')?.textContent ?? '').trim(), fields);
}

function attachedTopics(el: Element): Element[] {
  const children = firstChild(el, 'children');
  if (!children) return [];
  return childElements(children, 'topics')
    .filter((t) => t.getAttribute('type') === 'attached')
    .flatMap((t) => childElements(t, 'topic'));
}

function fromXml(text: string): MapNode {
  let doc: Document;
  try {
    doc = parseXml(text, `${XMIND_ERRORS.badXml}: `);
  } catch (e) {
    if (e instanceof Error && e.message.endsWith(ENTITY_REFUSAL)) throw e;
    throw new Error(XMIND_ERRORS.badXml);
  }
  let rootEl: Element | null = null;
  for (const sheet of Array.from(doc.getElementsByTagNameNS('*', 'sheet'))) {
    rootEl = firstChild(sheet, 'topic');
    if (rootEl) break;
  }
  if (!rootEl) throw new Error(XMIND_ERRORS.noXmlRoot);
  const root = xmlTopic(rootEl);
  const stack: Array<[Element, MapNode]> = [[rootEl, root]];
  while (stack.length > 0) {
    const [el, node] = stack.pop() as [Element, MapNode];
    for (const childEl of attachedTopics(el)) {
      const child = xmlTopic(childEl);
      node.children.push(child);
      stack.push([childEl, child]);
    }
  }
  return root;
}

/** An ".xmind" workbook: the JSON form when present, else the older XML form. */
export function xmindToTree(bytes: Uint8Array, title: string): MapNode {
  const entries = unpack(bytes);
  const json = entries[XMIND_JSON_ENTRY];
  const xml = entries[XMIND_XML_ENTRY];
  let root: MapNode;
  if (json) root = fromJson(strFromU8(json));
  else if (xml) root = fromXml(strFromU8(xml));
  else throw new Error(XMIND_ERRORS.noContent);
  root.id = ROOT_ID;
  if (title.trim() !== '') root.text = title;
  return normalizeImportedTree(root);
}
