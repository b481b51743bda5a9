import { strToU8, zipSync } from 'fflate';
import type { MapNode } from '../../map';
import { firstLink, hasChildren, hasNote, nodeColor, walkTree } from './walkTree';
import { writeJson, type Json } from './writeJson';
import { XMIND_CONTENT_TYPE, XMIND_FOLDED, XMIND_JSON_ENTRY, XMIND_MANIFEST_ENTRY } from './xmindFormat';

const MANIFEST = [
  '<?xml version="1.0" encoding="UTF-8"?>',
  '<manifest xmlns="urn:xmind:xmap:xmlns:manifest:1.0">',
  '  <file-entry full-path="content.json" media-type="application/json"/>',
  '</manifest>',
].join('\n');

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

function randomSuffix(): string {
  let out = '';
  for (const b of crypto.getRandomValues(new Uint8Array(5))) out += BASE36[b % 36];
  return out;
}

/** The workbook's single sheet as JSON text. */
export function xmindContent(root: MapNode, title: string): string {
  const topics = new Map<MapNode, { [key: string]: Json }>();
  let counter = 0;
  let rootTopic: { [key: string]: Json } = {};
  walkTree(root, ({ node, parent }) => {
    counter += 1;
    const topic: { [key: string]: Json } = { id: `topic-${counter}-${randomSuffix()}`, title: node.text ?? '' };
    if (hasNote(node)) topic.notes = { plain: { content: (node.notes ?? '').trim() } };
    const link = firstLink(node);
    if (link !== null) topic.href = link;
    const color = nodeColor(node);
    if (color !== null) topic.style = { properties: { 'background-color': color } };
    if (node.collapsed === true) topic.branch = XMIND_FOLDED;
    if (hasChildren(node)) topic.children = { attached: [] };
    topics.set(node, topic);
    if (parent === null) rootTopic = topic;
    else (topics.get(parent) as { children: { attached: Json[] } }).children.attached.push(topic);
  });
  const sheetTitle = title.trim() === '' ? 'Sheet 1' : title;
  return writeJson([{ id: 'sheet-1', title: sheetTitle, rootTopic }]);
}

/** An ".xmind" workbook: content.json deflated, the manifest stored. */
export function treeToXmind(root: MapNode, title: string): Blob {
  const zip = zipSync({
    [XMIND_JSON_ENTRY]: [strToU8(xmindContent(root, title)), { level: 6 }],
    [XMIND_MANIFEST_ENTRY]: [strToU8(MANIFEST), { level: 0 }],
  });
  return new Blob([zip as Uint8Array<ArrayBuffer>], { type: XMIND_CONTENT_TYPE });
}
