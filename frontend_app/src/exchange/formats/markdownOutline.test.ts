import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../map';
import { richTree } from './fixtures/richTree';
import { IMPORTED_CONTENT, readMarkdownOutline } from './markdownReader';
import { writeMarkdownOutline } from './markdownWriter';

const en = { locale: 'en-US' };

// The tests run with TZ=UTC (vite.config.ts); dates are local node dates, so
// the time zone only matters where text is read as a date.
describe('writeMarkdownOutline', () => {
  it('writes the golden outline of the rich map', () => {
    expect(writeMarkdownOutline(richTree(), 'Q3: plan', en)).toBe(
      [
        '# Q3: plan',
        '',
        '- :star: Launch',
        '    > Top note',
        '    Tags: #work',
        '    🔗 Plan \\[v2\\] <https://example.org/plan>',
        '  - [x] [50%] :flag: :bolt: a\\*b\\_c \\`code\\` \\\\ \\[x\\]',
        '      > Line one',
        '      > ',
        '      > Line two',
        '      Tags: #q3 #ops',
        '      📅 Start: Mar 4, 2026, 9:15 AM (2026-03-04T09:15) · End: Mar 5, 2026, 5:45 PM (2026-03-05T17:45)',
        '      📎 report.pdf (12.1 KB)',
        '    - [ ] Leaf',
        '        🔗 <https://example.com>',
      ].join('\n'),
    );
  });

  it('writes the root as a heading when there is no title', () => {
    const root: MapNode = { id: 'root', text: 'Solo', children: [{ id: 'a', text: 'kid', children: [] }] };
    expect(writeMarkdownOutline(root, ' ', en)).toBe('# Solo\n- kid');
  });

  it('keeps a date it cannot read as written', () => {
    const root: MapNode = { id: 'root', text: 'R', startDate: 'someday', children: [] };
    expect(writeMarkdownOutline(root, '', en)).toBe('# R\n  📅 Start: someday');
  });
});

const texts = (n: MapNode): unknown => [n.text, ...n.children.map(texts)];

describe('readMarkdownOutline', () => {
  it.each<[string, string, Partial<MapNode>]>([
    [
      'task, progress and icon prefixes',
      '- [x] [50%] :star: Ship it',
      { text: 'Ship it', checked: true, progress: 50, icons: ['star'] },
    ],
    ['an open task box', '* [ ] todo', { text: 'todo', checked: false }],
    ['progress is at most 100', '- [250%] big', { text: 'big', progress: 100 }],
    [
      'inline Markdown stripped',
      '- **bold** *it* ~~s~~ ==h== `c` [link](https://x) ![alt](p.png) [[t|label]] [[wiki]]',
      { text: 'bold it s h c link alt label wiki' },
    ],
    ['hashtags and comments removed', '- plan #work <!-- hidden --> done', { text: 'plan done' }],
    ['escapes removed, never read as emphasis', '- a\\*b\\_c \\[x\\] \\`q\\` \\\\', { text: 'a*b_c [x] `q` \\' }],
    ['an empty item', '-  [ ]  ', { text: 'Untitled' }],
    ['ordered items', '1) first', { text: 'first' }],
  ])('%s', (_name, line, expected) => {
    const root = readMarkdownOutline(`# Doc\n${line}\n- sibling`, 'Doc');
    expect(root.children[0]).toMatchObject(expected);
  });

  it.each<[string, string, unknown]>([
    ['only prose lines: one child each', 'first line\nsecond line', ['T', ['first line'], ['second line']]],
    ['an empty file', '', ['T', [IMPORTED_CONTENT]]],
    ['front matter and rules dropped', '---\ntitle: x\n---\n***\n- a\n___\n- b', ['T', ['a'], ['b']]],
    [
      'headings nest by level, items under the innermost',
      '# A\n## B\n- b1\n  - b2\n# C\n- c1',
      ['T', ['A', ['B', ['b1', ['b2']]]], ['C', ['c1']]],
    ],
    ['tabs count four columns', '- a\n\t- b\n- c', ['T', ['a', ['b']], ['c']]],
    [
      'a title heading repeating the title is unwrapped',
      '# T\n## Part\n- x\n## Other',
      ['T', ['Part', ['x']], ['Other']],
    ],
    ['below the title heading the one item is the root', '# T\n\n- Old name\n  - a\n  - b', ['T', ['a'], ['b']]],
    ['an item named like the title is unwrapped once', '# T\n\n- T\n  - a', ['T', ['a']]],
    ['prose after an item becomes its child', '- item\nsome prose', ['T', ['item', ['some prose']]]],
  ])('%s', (_name, text, shape) => {
    expect(texts(readMarkdownOutline(text, 'T'))).toEqual(shape);
  });

  it('reads detail and quote lines into the current node', () => {
    const root = readMarkdownOutline(
      [
        '- node',
        '  > [!note] first',
        '  >',
        '  >second',
        '  Tags: #a b',
        '  🔗 Site \\[1\\] <https://s.example>',
        '  🔗 <https://bare.example>',
        '  📅 Start: 2026-03-04 10:30 · End: not a date',
        '  📎 report.pdf (12.1 KB)',
      ].join('\n'),
      'T',
    );
    const node = root.children[0] as MapNode;
    expect(node.notes).toBe('first\nsecond\n📎 report.pdf (12.1 KB)');
    expect(node.tags).toEqual(['a', 'b']);
    expect(node.urls).toEqual([
      { label: 'Site [1]', url: 'https://s.example' },
      { label: '', url: 'https://bare.example' },
    ]);
    expect(node.startDate).toBe('2026-03-04T10:30');
    expect(node.endDate).toBe('not a date');
    // A file line carries no id: never a reference that could not open.
    expect(node.attachments ?? []).toEqual([]);
  });

  it('gives every node a fresh random id and the root the id "root"', () => {
    const root = readMarkdownOutline('- a\n- b', 'T');
    expect(root.id).toBe('root');
    for (const child of root.children) expect(child.id).toMatch(/^[0-9a-z]{16}$/);
    expect(root.children[0]?.id).not.toBe(root.children[1]?.id);
  });
});

describe('Markdown export then import', () => {
  it('gives back texts, prefixes, notes, tags, dates and links of every node', () => {
    const tree = richTree();
    const back = readMarkdownOutline(writeMarkdownOutline(tree, 'Launch plan', en), 'Launch plan');
    expect(back.text).toBe('Launch plan');
    expect(back).toMatchObject({ notes: 'Top note', icons: ['star'], tags: ['work'], urls: tree.urls });
    const [n1] = back.children as [MapNode];
    expect(n1).toMatchObject({
      // The file reference line is carried by the 📎 line, not by the text.
      text: 'a*b_c `code` \\ [x]',
      checked: true,
      progress: 50,
      icons: ['flag', 'bolt'],
      notes: 'Line one\nLine two\n📎 report.pdf (12.1 KB)',
      tags: ['q3', 'ops'],
      startDate: '2026-03-04T09:15',
      endDate: '2026-03-05T17:45',
    });
    expect(n1.children[0]).toMatchObject({
      text: 'Leaf',
      checked: false,
      urls: [{ url: 'https://example.com', label: '' }],
    });
  });

  it.each(['de-DE', 'ja-JP', 'en-GB'])('reads its own dates back exactly in %s', (locale) => {
    const root: MapNode = {
      id: 'root',
      text: 'R',
      children: [{ id: 'a', text: 'd', startDate: '2026-12-31T23:59', endDate: '2027-01-01T00:00', children: [] }],
    };
    const back = readMarkdownOutline(writeMarkdownOutline(root, 'R', { locale }), 'R');
    expect(back.children[0]).toMatchObject({ startDate: '2026-12-31T23:59', endDate: '2027-01-01T00:00' });
  });
});
