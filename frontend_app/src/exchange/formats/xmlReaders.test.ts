import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../map';
import { awkwardTree, interchangeTree } from './fixtures/interchangeTree';
import { writeFreeMind } from './freeMindWriter';
import { writeFreeplane } from './freeplaneWriter';
import { ENCRYPTED_BRANCH_NOTE, MM_ERRORS, readMindMapXml } from './mindMapXmlReader';
import { ENTITY_REFUSAL } from './parseXml';
import { readWiseMapping, WISEMAPPING_ERRORS } from './wiseMappingReader';
import { writeWiseMapping } from './wiseMappingWriter';

/**
 * What the foreign formats carry, per node, for comparing trees. A child of
 * the root without a side stands on the right.
 */
function carried(node: MapNode, depth = 0): unknown {
  return {
    text: node.text,
    notes: node.notes ?? '',
    color: node.color ?? null,
    collapsed: node.collapsed === true,
    side: node.side ?? (depth === 1 ? 'right' : null),
    urls: (node.urls ?? []).slice(0, 1).map((u) => u.url),
    children: node.children.map((c) => carried(c, depth + 1)),
  };
}

type Format = [string, (root: MapNode) => string, (text: string, title: string) => MapNode];
const formats: Format[] = [
  ['FreeMind', writeFreeMind, readMindMapXml],
  ['Freeplane', (root) => writeFreeplane(root), readMindMapXml],
  ['WiseMapping', writeWiseMapping, readWiseMapping],
];

describe('round trips', () => {
  it.each(formats)('%s keeps text, note (blank lines too), colour, fold, side and the first link', (_, write, read) => {
    const back = read(write(interchangeTree()), '');
    expect(carried(back)).toEqual(carried(interchangeTree()));
    expect(back.id).toBe('root');
    expect(read(write(interchangeTree()), 'My map').text).toBe('My map');
  });

  it.each(formats)(
    '%s keeps multi-line texts, tabs and markup in notes, and drops what XML cannot hold',
    (name, write, read) => {
      const tree = awkwardTree();
      // FreeMind writes NUL as a space; every other forbidden character is dropped.
      (tree.children[1] as MapNode).text = name === 'FreeMind' ? 'bell nul  lone end ok😀' : 'bell nul lone end ok😀';
      expect(carried(read(write(awkwardTree()), ''))).toEqual(carried(tree));
    },
  );
});

// A Markdown note whose meaning lives in its spacing.
const MARKDOWN_NOTE = [
  '    indented code first',
  '',
  '- item',
  '  - nested item',
  '    - deeper',
  '1. one',
  '   continued  with  runs   of spaces',
  '',
  '```js',
  'if (a) {',
  '    return  b;',
  '}',
  '```',
  'hard break  ',
  'after <b>&amp;</b> "quotes"',
].join('\n');

// Notes whose meaning lives in their spacing, one row per way a reader could fold it.
const MARKDOWN_NOTES: Array<[string, string]> = [
  ['nesting, code indentation and runs of spaces', MARKDOWN_NOTE],
  [
    'tabs, in code and around text',
    ['```make', 'app: main.c', '\tcc -o app\t\tmain.c', '```', '', '\tindented by a tab', 'a \tb\t c'].join('\n'),
  ],
  ['runs of blank lines', ['one', '', '', 'after two', '', '', '', '', 'after four', '', 'after one'].join('\n')],
];

describe.each(formats)('Markdown notes through %s', (_, write, read) => {
  it.each(MARKDOWN_NOTES)('keep %s', (_, note) => {
    const tree: MapNode = { id: 'root', text: 'R', notes: note, children: [] };
    expect(read(write(tree), '').notes).toBe(note);
  });
});

const mm = (body: string, version = '1.0.1') => `<map version="${version}">${body}</map>`;

describe('readMindMapXml', () => {
  it('takes the root text from NODE rich content when TEXT is empty', () => {
    const root = readMindMapXml(
      mm(
        '<node TEXT=""><richcontent TYPE="NODE"><html><head/><body><p>Big <b>idea</b></p><p>second&#160;line</p></body></html></richcontent></node>',
      ),
      '',
    );
    expect(root.text).toBe('Big idea\nsecond line');
  });

  it.each([
    ['our paragraphs', '<p>Line 1<br/>Line 2</p><p>Para 2</p>', 'Line 1\nLine 2\n\nPara 2'],
    // Freeplane writes a blank line as an empty paragraph of its own.
    ['an empty paragraph', '<p>\n  one\n</p>\n<p>\n  \n</p>\n<p>two</p>', 'one\n\ntwo'],
    ['breaks only', '<p>a<br/><br/>b</p>', 'a\n\nb'],
    ['a div', '<div>a</div><div>b</div>', 'a\nb'],
    // A break that ends a paragraph draws no line of its own; breaks that start one add lines.
    ['a break ending a paragraph', '<p>a<br/></p><p>b</p>', 'a\n\nb'],
    ['breaks starting a paragraph', '<p>a</p>\n<p>\n  <br/>\n  <br/>b</p>', 'a\n\n\n\nb'],
    [
      'preformatted white space',
      '<p>a <span style="color:red; white-space: pre-wrap">\t  b\n\tc</span>  d</p>',
      'a \t  b\n\tc d',
    ],
  ])('reads a note of %s', (_, body, notes) => {
    const xml = mm(
      `<node TEXT="R"><richcontent TYPE="NOTE"><html><head/><body>${body}</body></html></richcontent></node>`,
    );
    expect(readMindMapXml(xml, '').notes).toBe(notes);
  });

  it('reads a map that holds an element of its own named parsererror', () => {
    const root = readMindMapXml(
      mm(
        '<node TEXT="R"><attribute_registry><parsererror NAME="x">kept</parsererror></attribute_registry>' +
          '<node TEXT="child"><parsererror/></node></node>',
      ),
      '',
    );
    expect(root.children.map((c) => c.text)).toEqual(['child']);
  });

  it('converts a TEXT attribute holding HTML, decoding entities into plain characters', () => {
    const text = '&lt;html&gt;&lt;body&gt;a&lt;br/&gt;&amp;lt;script&amp;gt;&lt;/body&gt;&lt;/html&gt;';
    expect(readMindMapXml(mm(`<node TEXT="${text}"/>`), '').text).toBe('a\n<script>');
  });

  it('marks an encrypted branch in the note and does not read it', () => {
    const root = readMindMapXml(
      mm(
        '<node TEXT="R"><node TEXT="Safe" ENCRYPTED_CONTENT="abc"><richcontent TYPE="NOTE"><body><p>mine</p></body></richcontent><node TEXT="hidden"/></node></node>',
      ),
      '',
    );
    expect(root.children[0]).toMatchObject({ text: 'Safe', notes: `mine\n\n${ENCRYPTED_BRANCH_NOTE}`, children: [] });
  });

  it('reads BACKGROUND_COLOR, sides on any node, and refuses links the link policy blocks', () => {
    const root = readMindMapXml(
      mm(
        '<node TEXT="R"><node TEXT="a" BACKGROUND_COLOR="#123456" LINK="javascript:alert(1)"><node TEXT="b" POSITION="left" LINK="https://ok.example"/></node></node>',
      ),
      '',
    );
    const a = root.children[0] as MapNode;
    expect(a).toMatchObject({ color: '#123456', urls: [] });
    expect(a.children[0]).toMatchObject({ side: 'left', urls: [{ url: 'https://ok.example', label: '' }] });
  });

  it.each([
    ['not XML', '<map><node></map>', /^Invalid \.mm file: .+/],
    ['no map', '<other/>', MM_ERRORS.noMap],
    ['no root in Freeplane', mm('', 'Freeplane 1.9.0'), 'No root node found in FreePlane file'],
    ['no root in FreeMind', mm(''), 'No root node found in FreeMind file'],
    [
      'an entity bomb',
      '<?xml version="1.0"?><!DOCTYPE map [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]><map><node TEXT="&c;"/></map>',
      `Invalid .mm file: ${ENTITY_REFUSAL}`,
    ],
  ])('refuses %s', (_name, text, message) => {
    expect(() => readMindMapXml(text, '')).toThrow(message);
  });
});

const wx = (body: string) => `<map version="tango">${body}</map>`;

describe('readWiseMapping', () => {
  it('puts a child at "-220,40" on the left and orders children by order, non-numbers as 0', () => {
    const root = readWiseMapping(
      wx(
        '<topic central="true" text="C">' +
          '<topic position="200,0" order="2" text="third"/>' +
          '<topic position="-220,40" order="1" text="second"/>' +
          '<topic position="right" order="abc" text="first"><text>ignored</text></topic>' +
          '</topic>',
      ),
      '',
    );
    expect(root.children.map((c) => [c.text, c.side])).toEqual([
      ['first', 'right'],
      ['second', 'left'],
      ['third', 'right'],
    ]);
  });

  it('reads the text element, notes (the first line keeps its indentation) and links, and adds floating topics under the root', () => {
    const root = readWiseMapping(
      wx(
        '<topic order="5" position="-10,0" text="float"/>' +
          '<topic central="true"><text> Two\nlines </text><note><![CDATA[ n ]]></note><link url="https://w.example"/></topic>',
      ),
      '',
    );
    expect(root).toMatchObject({ text: 'Two\nlines', notes: ' n', urls: [{ url: 'https://w.example' }] });
    expect(root.children).toMatchObject([{ text: 'float', side: 'left' }]);
  });

  it('reads the note of older files from its text attribute', () => {
    const root = readWiseMapping(
      wx(
        '<topic central="true" text="C"><note text=" old &amp; kept&#10;second line"/>' +
          '<topic position="200,0" text="a"><note text=""><![CDATA[body]]></note></topic></topic>',
      ),
      '',
    );
    expect(root.notes).toBe(' old & kept\nsecond line');
    expect(root.children[0]?.notes).toBe('body');
  });

  it('names a topic without any text "Untitled"', () => {
    expect(readWiseMapping(wx('<topic central="true"><topic/></topic>'), 'T').children[0]?.text).toBe('Untitled');
  });

  it.each([
    ['not XML', '<map><topic></map>', /^Invalid WiseMapping file: .+/],
    ['no map', '<x/>', WISEMAPPING_ERRORS.noMap],
    ['no topic', wx(''), WISEMAPPING_ERRORS.noRoot],
    [
      'an entity declaration',
      '<!DOCTYPE map [<!ENTITY e "x">]>' + wx('<topic text="&e;"/>'),
      `Invalid WiseMapping file: ${ENTITY_REFUSAL}`,
    ],
  ])('refuses %s', (_name, text, message) => {
    expect(() => readWiseMapping(text, '')).toThrow(message);
  });
});
