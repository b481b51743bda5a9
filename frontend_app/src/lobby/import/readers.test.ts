import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../map';
import { readLosslessMap } from './readLosslessMap';
import { readMarkdownOutline } from './readMarkdownOutline';

const texts = (node: MapNode): unknown => ({ t: node.text, c: node.children.map(texts) });

describe('the lossless map file', () => {
  it.each([
    ['not json', 'Invalid .cbnvault file: not valid JSON'],
    ['{"format":"other","version":1}', 'Invalid .cbnvault file: missing format marker'],
    ['{"format":"cobaltnest-tree"}', 'Unsupported .cbnvault version: undefined'],
    ['{"format":"cobaltnest-tree","version":2}', 'Unsupported .cbnvault version: 2'],
    ['{"format":"cobaltnest-tree","version":1,"root":{"id":"x"}}', 'Invalid .cbnvault file: no root node'],
  ])('refuses %s', (text, message) => {
    expect(() => readLosslessMap(text, 't')).toThrow(message);
  });

  it('keeps the tree as written, with the root renamed to the title', () => {
    const root = { id: 'x', text: 'Old', notes: 'n', children: [{ id: 'a', text: 'A', children: [], progress: 50 }] };
    const read = readLosslessMap(JSON.stringify({ format: 'cobaltnest-tree', version: 1, root }), 'New');
    expect(read).toMatchObject({ id: 'root', text: 'New', notes: 'n', children: [{ id: 'a', progress: 50 }] });
  });
});

describe('the Markdown outline', () => {
  it('builds branches from headings and items, leaves from prose, notes from quotes', () => {
    const root = readMarkdownOutline(
      '---\ntitle: x\n---\n# Launch\n\n- [x] [50%] :star: Ship **it**\n  - Logo\n> remember\nTags: #a b\n- Build\nloose line\n',
      'notes',
    );
    expect(root.id).toBe('root');
    expect(texts(root)).toEqual({
      t: 'notes',
      c: [{ t: 'Ship it', c: [{ t: 'Logo', c: [] }] }, { t: 'Build', c: [{ t: 'loose line', c: [] }] }],
    });
    const ship = root.children[0] as MapNode;
    expect(ship).toMatchObject({ checked: true, progress: 50, icons: ['star'] });
    expect(ship.children[0]).toMatchObject({ notes: 'remember', tags: ['a', 'b'] });
  });

  it('gives a file of prose one child per line, and an empty file one placeholder child', () => {
    expect(texts(readMarkdownOutline('one\ntwo', 'T'))).toEqual({ t: 'T', c: [{ t: 'one', c: [] }, { t: 'two', c: [] }] });
    expect(texts(readMarkdownOutline('', 'T'))).toEqual({ t: 'T', c: [{ t: 'Imported content', c: [] }] });
  });
});
