import { strFromU8, strToU8, unzipSync, zipSync, type Zippable } from 'fflate';
import { describe, expect, it } from 'vitest';
import { blobBytes } from '../saving';
import type { MapNode } from '../../map';
import { ENTITY_REFUSAL } from './parseXml';
import { interchangeTree } from './fixtures/interchangeTree';
import { XMIND_CONTENT_TYPE, XMIND_ENTRY_LIMIT, XMIND_ERRORS } from './xmindFormat';
import { xmindToTree } from './xmindReader';
import { treeToXmind, xmindContent } from './xmindWriter';

const bytesOf = (blob: Blob) => blobBytes(blob);
const zip = (files: Zippable) => zipSync(files);

describe('treeToXmind', () => {
  it('writes content.json deflated and the manifest stored, typed as a workbook', async () => {
    const blob = treeToXmind(interchangeTree(), 'Plan');
    expect(blob.type).toBe(XMIND_CONTENT_TYPE);
    const methods: Record<string, number> = {};
    const entries = unzipSync(await bytesOf(blob), {
      filter: (f) => {
        methods[f.name] = f.compression;
        return true;
      },
    });
    expect(methods).toEqual({ 'content.json': 8, 'META-INF/manifest.xml': 0 });
    expect(strFromU8(entries['META-INF/manifest.xml'] as Uint8Array)).toBe(
      [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<manifest xmlns="urn:xmind:xmap:xmlns:manifest:1.0">',
        '  <file-entry full-path="content.json" media-type="application/json"/>',
        '</manifest>',
      ].join('\n'),
    );
  });

  it('writes the golden sheet: numbered topic ids, keys in order, first link only', () => {
    const json = xmindContent(interchangeTree(), '').replace(/"topic-(\d+)-[0-9a-z]{1,5}"/g, '"topic-$1-X"');
    const topic = (id: number, title: string, rest: object = {}) => ({ id: `topic-${id}-X`, title, ...rest });
    const expected = [
      {
        id: 'sheet-1',
        title: 'Sheet 1',
        rootTopic: topic(1, 'Ün☃', {
          children: {
            attached: [
              topic(2, 'a "b" <c>', {
                notes: { plain: { content: 'Line 1\nLine 2\n\nPara 2' } },
                href: 'https://one.example/?x=1&y=2',
                style: { properties: { 'background-color': '#ff0000' } },
                branch: 'folded',
                children: { attached: [topic(3, 'leaf')] },
              }),
              topic(4, 'r'),
            ],
          },
        }),
      },
    ];
    // Same text as the engine's two-space JSON, so key order and layout are checked too.
    expect(json).toBe(JSON.stringify(expected, null, 2));
  });

  it('round-trips text, note, colour, fold and the first link; a title replaces the root text', async () => {
    const back = xmindToTree(await bytesOf(treeToXmind(interchangeTree(), 'Plan')), 'Imported');
    expect(back).toMatchObject({ id: 'root', text: 'Imported' });
    const a = back.children[0] as MapNode;
    expect(a).toMatchObject({
      text: 'a "b" <c>',
      notes: 'Line 1\nLine 2\n\nPara 2',
      color: '#ff0000',
      collapsed: true,
      urls: [{ url: 'https://one.example/?x=1&y=2', label: '' }],
    });
    expect(a.children.map((c) => [c.text, c.collapsed])).toEqual([['leaf', false]]);
    expect(back.children[1]?.collapsed).toBe(false);
    expect(xmindToTree(await bytesOf(treeToXmind(interchangeTree(), '')), '').text).toBe('Ün☃');
  });

  it('writes and reads a tree 10000 levels deep', async () => {
    const root: MapNode = { id: 'root', text: 'R', children: [] };
    let tip = root;
    for (let i = 0; i < 10000; i += 1) {
      const child: MapNode = { id: `n${i}`, text: `n${i}`, children: [] };
      tip.children.push(child);
      tip = child;
    }
    let node = xmindToTree(await bytesOf(treeToXmind(root, 'T')), '');
    let depth = 0;
    while (node.children[0]) {
      node = node.children[0];
      depth += 1;
    }
    expect([depth, node.text]).toEqual([10000, 'n9999']);
  }, 60_000);
});

const contentXml = `<?xml version="1.0" encoding="UTF-8"?>
<xmap-content xmlns="urn:xmind:xmap:xmlns:content:2.0" xmlns:xlink="http://www.w3.org/1999/xlink">
  <sheet id="s1">
    <topic id="t1" xlink:href="https://x.example">
      <title> Old root </title>
      <notes><plain><content> A note </content></plain></notes>
      <children>
        <topics type="detached"><topic><title>floating</title></topic></topics>
        <topics type="attached">
          <topic href="javascript:alert(1)"><title>One</title></topic>
          <topic><title>Two</title></topic>
        </topics>
      </children>
    </topic>
  </sheet>
</xmap-content>`;

// The shape the workbook's own editor writes: the note straight inside <plain>, folds as branch="folded".
const ownContentXml = `<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<xmap-content xmlns="urn:xmind:xmap:xmlns:content:2.0" xmlns:fo="http://www.w3.org/1999/XSL/Format" version="2.0">
  <sheet id="s1"><topic id="t1" structure-class="org.xmind.ui.map.unbalanced"><title>Plan</title>
    <notes><plain>First line
second line</plain><html><xhtml:p xmlns:xhtml="http://www.w3.org/1999/xhtml">First line</xhtml:p></html></notes>
    <children><topics type="attached">
      <topic id="t2" branch="folded"><title>Folded</title><children><topics type="attached"><topic id="t3"><title>Hidden</title></topic></topics></children></topic>
      <topic id="t4"><title>Open</title><notes><plain/></notes></topic>
    </topics></children>
  </topic><title>Sheet 1</title></sheet>
</xmap-content>`;

describe('xmindToTree', () => {
  it('reads notes held in <plain> and folded topics of the XML form', () => {
    const root = xmindToTree(zip({ 'content.xml': strToU8(ownContentXml) }), '');
    expect(root).toMatchObject({ text: 'Plan', notes: 'First line\nsecond line', collapsed: false });
    expect(root.children.map((c) => [c.text, c.collapsed, c.notes])).toEqual([
      ['Folded', true, ''],
      ['Open', false, ''],
    ]);
    expect(root.children[0]?.children.map((c) => c.text)).toEqual(['Hidden']);
  });

  it('reads folded topics of the JSON form', () => {
    const sheet = [
      { rootTopic: { title: 'R', children: { attached: [{ title: 'f', branch: 'folded' }, { title: 'o' }] } } },
    ];
    const root = xmindToTree(zip({ 'content.json': strToU8(JSON.stringify(sheet)) }), '');
    expect(root.children.map((c) => c.collapsed)).toEqual([true, false]);
  });

  it('reads the XML form when there is no content.json', () => {
    const root = xmindToTree(zip({ 'content.xml': strToU8(contentXml) }), '');
    expect(root).toMatchObject({ id: 'root', text: 'Old root', notes: 'A note', urls: [{ url: 'https://x.example' }] });
    // The blocked link is dropped; detached topics are not attached children.
    expect(root.children).toMatchObject([{ text: 'One', urls: [] }, { text: 'Two' }]);
  });

  it('reads colours from fill-color and svg:fill and ignores a blank note', () => {
    const sheet = [
      {
        rootTopic: {
          title: 'R',
          notes: { plain: { content: '  ' } },
          children: {
            attached: [
              { title: 'f', style: { properties: { 'fill-color': '#111111' } } },
              { title: 's', style: { properties: { 'svg:fill': '#222222' } } },
              { title: '' },
            ],
          },
        },
      },
    ];
    const root = xmindToTree(zip({ 'content.json': strToU8(JSON.stringify(sheet)) }), '');
    expect(root.notes).toBe('');
    expect(root.children.map((c) => [c.text, c.color])).toEqual([
      ['f', '#111111'],
      ['s', '#222222'],
      ['Untitled', null],
    ]);
  });

  it.each<[string, Uint8Array, string]>([
    ['not a ZIP', strToU8('hello, not a zip at all, just text'), XMIND_ERRORS.notZip],
    ['no content', zip({ 'other.txt': strToU8('x') }), XMIND_ERRORS.noContent],
    ['broken JSON', zip({ 'content.json': strToU8('[{') }), XMIND_ERRORS.badJson],
    ['JSON without a sheet', zip({ 'content.json': strToU8('{}') }), XMIND_ERRORS.noRoot],
    ['a sheet without root topic', zip({ 'content.json': strToU8('[{"title":"x"}]') }), XMIND_ERRORS.noRoot],
    ['broken XML', zip({ 'content.xml': strToU8('<xmap-content><sheet>') }), XMIND_ERRORS.badXml],
    [
      'XML without a topic',
      zip({ 'content.xml': strToU8('<xmap-content><sheet/></xmap-content>') }),
      XMIND_ERRORS.noXmlRoot,
    ],
    [
      'XML with entity declarations',
      zip({ 'content.xml': strToU8('<!DOCTYPE x [<!ENTITY a "b">]><xmap-content/>') }),
      `${XMIND_ERRORS.badXml}: ${ENTITY_REFUSAL}`,
    ],
  ])('refuses %s', (_name, bytes, message) => {
    expect(() => xmindToTree(bytes, '')).toThrow(message);
  });

  it('refuses a ZIP bomb without inflating it', () => {
    // Zeros deflate about a thousandfold: a small file that would unpack past the limit.
    const bomb = zipSync({ 'content.json': [new Uint8Array(XMIND_ENTRY_LIMIT + 1), { level: 1 }] });
    expect(bomb.length).toBeLessThan(XMIND_ENTRY_LIMIT / 100);
    expect(() => xmindToTree(bomb, '')).toThrow(XMIND_ERRORS.tooLarge('content.json'));
  }, 60_000);

  it('never inflates an entry it does not need', () => {
    // A damaged picture entry does not stop the import.
    const good = zip({
      'content.json': strToU8('[{"rootTopic":{"title":"R"}}]'),
      'resources/p.png': strToU8('x'.repeat(100)),
    });
    const damaged = good.slice();
    const local = strFromU8(damaged, true).indexOf('resources/p.png');
    damaged.fill(0xff, local + 'resources/p.png'.length, local + 'resources/p.png'.length + 4);
    expect(xmindToTree(damaged, '').text).toBe('R');
  });
});
