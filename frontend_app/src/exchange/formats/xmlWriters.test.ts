import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../map';
import { awkwardTree, interchangeTree } from './fixtures/interchangeTree';
import { writeFreeMind } from './freeMindWriter';
import { writeFreeplane } from './freeplaneWriter';
import { writeWiseMapping } from './wiseMappingWriter';

const NOTE_HTML = '<html><head/><body><p>Line 1<br/>Line 2</p><p>Para 2</p></body></html>';

describe('writeFreeMind', () => {
  it('writes the golden file: references for non-ASCII, sorted attributes, first link only', () => {
    const lines = writeFreeMind(interchangeTree()).split('\n');
    expect(lines[1]).toMatch(/^<!--[^\n]*-->$/);
    lines.splice(1, 1);
    expect(lines.join('\n')).toBe(
      [
        '<map version="1.1.0">',
        '<node TEXT="&#xdc;n&#x2603;">',
        '<node COLOR="#ff0000" FOLDED="true" LINK="https://one.example/?x=1&amp;y=2" POSITION="left" TEXT="a &quot;b&quot; &lt;c&gt;">',
        `<richcontent TYPE="NOTE">${NOTE_HTML}</richcontent>`,
        '<node TEXT="leaf"/>',
        '</node>',
        '<node TEXT="r"/>',
        '</node>',
        '</map>',
        '',
      ].join('\n'),
    );
  });

  it('writes a character outside the basic plane as one reference, a line break as &#xa;, NUL as a space', () => {
    const xml = writeFreeMind({ id: 'root', text: 'a\u0000b\n😀', children: [] });
    expect(xml).toContain('<node TEXT="a b&#xa;&#x1f600;"/>');
  });

  it('writes POSITION only on children of the root', () => {
    const root: MapNode = {
      id: 'root',
      text: 'R',
      children: [{ id: 'a', text: 'A', side: 'left', children: [{ id: 'b', text: 'B', side: 'left', children: [] }] }],
    };
    expect(writeFreeMind(root)).toContain('<node POSITION="left" TEXT="A">\n<node TEXT="B"/>');
  });
});

describe('writeFreeplane', () => {
  it('writes the golden file with ids from the clock and a per-export counter', () => {
    expect(writeFreeplane(interchangeTree(), () => 1700000000000)).toBe(
      [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<map version="freeplane 1.9.0">',
        '  <node TEXT="Ün☃" ID="ID_17000000000001">',
        '    <node TEXT="a &quot;b&quot; &lt;c&gt;" ID="ID_17000000000002" COLOR="#ff0000" POSITION="left" FOLDED="true" LINK="https://one.example/?x=1&amp;y=2">',
        '      <richcontent TYPE="NOTE">',
        `        ${NOTE_HTML}`,
        '      </richcontent>',
        '      <node TEXT="leaf" ID="ID_17000000000003"/>',
        '    </node>',
        '    <node TEXT="r" ID="ID_17000000000004"/>',
        '  </node>',
        '</map>',
      ].join('\n'),
    );
  });

  it('two exports differ only in their ids', () => {
    let t = 1000;
    const first = writeFreeplane(interchangeTree(), () => t);
    t = 99999;
    const second = writeFreeplane(interchangeTree(), () => t);
    expect(first).not.toBe(second);
    const noIds = (s: string) => s.replace(/ ID="[^"]*"/g, '');
    expect(noIds(first)).toBe(noIds(second));
  });
});

describe('writeWiseMapping', () => {
  it('writes the golden file: positions by side, depth and index, first link only', () => {
    expect(writeWiseMapping(interchangeTree())).toBe(
      [
        '<map version="tango" layout="mindmap">',
        '  <topic central="true" text="Ün☃" id="1">',
        '    <topic position="-230,-40" order="0" text="a &quot;b&quot; &lt;c&gt;" id="2" bgColor="#ff0000" shrink="true">',
        '      <note><![CDATA[Line 1\nLine 2\n\nPara 2]]></note>',
        '      <link url="https://one.example/?x=1&amp;y=2" urlType="url"/>',
        '      <topic position="-270,-40" order="0" text="leaf" id="3"/>',
        '    </topic>',
        '    <topic position="230,40" order="1" text="r" id="4"/>',
        '  </topic>',
        '</map>',
      ].join('\n'),
    );
  });

  it('puts a multi-line text in a CDATA text element and splits "]]>"', () => {
    const xml = writeWiseMapping(awkwardTree());
    expect(xml).toContain(
      '<topic position="230,-40" order="0" id="2">\n      <text><![CDATA[first line\nsecond\tline]]></text>',
    );
    expect(xml).toContain('<note><![CDATA[note with ]]]]><![CDATA[> inside');
  });
});

describe('every writer', () => {
  const writers: Array<[string, (root: MapNode) => string]> = [
    ['FreeMind', writeFreeMind],
    ['Freeplane', (root) => writeFreeplane(root)],
    ['WiseMapping', writeWiseMapping],
  ];

  it.each(writers)('%s gives well-formed XML for texts with forbidden characters and line breaks', (_name, write) => {
    const doc = new DOMParser().parseFromString(write(awkwardTree()), 'application/xml');
    expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
  });

  it.each(writers)('%s writes a tree 20000 levels deep', (_name, write) => {
    const root: MapNode = { id: 'root', text: 'R', children: [] };
    let tip = root;
    for (let i = 0; i < 20000; i += 1) {
      const child: MapNode = { id: `n${i}`, text: `n${i}`, children: [] };
      tip.children.push(child);
      tip = child;
    }
    const xml = write(root);
    expect(xml.match(/<\/(node|topic)>/g)).toHaveLength(20000);
  });
});
