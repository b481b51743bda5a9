import { describe, expect, it } from 'vitest';
import { allNodes, type MapNode } from '../../map';
import { richTree } from './fixtures/richTree';
import { LOSSLESS_ERRORS, readLosslessMap, writeLosslessMap } from './losslessMap';

describe('lossless map file', () => {
  it('writes the marker, version, time and tree with two-space indentation, keys in order', () => {
    const text = writeLosslessMap(richTree(), new Date('2026-12-15T08:09:10.123Z'));
    expect(Object.keys(JSON.parse(text))).toEqual(['format', 'version', 'exported_at', 'root']);
    expect(
      text.startsWith(
        '{\n  "format": "cobaltnest-tree",\n  "version": 1,\n  "exported_at": "2026-12-15T08:09:10.123Z",\n  "root": {',
      ),
    ).toBe(true);
  });

  it('gives back every node field; only the root text becomes the title', () => {
    const tree = richTree();
    const read = readLosslessMap(writeLosslessMap(tree), 'Imported plan');
    expect(read.text).toBe('Imported plan');
    expect(read.id).toBe('root');
    expect({ ...read, text: tree.text }).toEqual(tree);
  });

  it('keeps the stored root text when no title is given', () => {
    expect(readLosslessMap(writeLosslessMap(richTree()), '  ').text).toBe('Launch');
  });

  it.each([
    ['not JSON', '{"format":', LOSSLESS_ERRORS.notJson],
    ['no marker', '{"version":1,"root":{"children":[]}}', LOSSLESS_ERRORS.noMarker],
    ['another marker', '{"format":"other","version":1,"root":{"children":[]}}', LOSSLESS_ERRORS.noMarker],
    ['a JSON array', '[1,2]', LOSSLESS_ERRORS.noMarker],
    [
      'version 2',
      '{"format":"cobaltnest-tree","version":2,"root":{"children":[]}}',
      'Unsupported .cbnvault version: 2',
    ],
    ['no version', '{"format":"cobaltnest-tree","root":{"children":[]}}', 'Unsupported .cbnvault version: undefined'],
    [
      'version as text',
      '{"format":"cobaltnest-tree","version":"1","root":{"children":[]}}',
      'Unsupported .cbnvault version: 1',
    ],
    ['no root', '{"format":"cobaltnest-tree","version":1}', LOSSLESS_ERRORS.noRoot],
    ['root is a list', '{"format":"cobaltnest-tree","version":1,"root":[]}', LOSSLESS_ERRORS.noRoot],
    [
      'root without children',
      '{"format":"cobaltnest-tree","version":1,"root":{"id":"root","text":"x"}}',
      LOSSLESS_ERRORS.noRoot,
    ],
  ])('refuses a file with %s', (_name, text, message) => {
    expect(() => readLosslessMap(text, 'T')).toThrow(new Error(message));
  });

  it('passes the tree through the normaliser: unsafe pictures, colours and links are dropped', () => {
    const hostile = {
      id: 'x',
      text: 'r',
      color: 'red; background: url(https://evil.example/)',
      children: [
        {
          id: 'root',
          text: 'child claims the root id',
          color: 'rgb(1, 2, 3)',
          image: { thumb: 'https://evil.example/p.png', w: 1, h: 1 },
          urls: [
            { url: 'javascript:alert(1)', label: 'bad' },
            { url: 'java\tscript:alert(1)', label: 'bad too' },
            { url: 'https://ok.example', label: 'ok' },
          ],
          attachments: [{ attachment_id: '' }, 'junk', { attachment_id: 'a1', name: 'f.txt', size_bytes: 3 }],
          progress: 33,
          children: [
            { id: 'n3', text: 'pic', image: { thumb: 'data:image/png;base64,AA==', w: 2, h: 2 }, children: [] },
          ],
        },
        'not a node',
      ],
    };
    const root = readLosslessMap(JSON.stringify({ format: 'cobaltnest-tree', version: 1, root: hostile }), 'T');
    expect(root.color).toBeNull();
    const child = root.children[0] as MapNode;
    expect(root.children).toHaveLength(1);
    expect(child.id).not.toBe('root');
    expect(new Set(allNodes(root).map((n) => n.id)).size).toBe(3);
    expect(child.color).toBe('rgb(1, 2, 3)');
    expect(child.image).toBeUndefined();
    expect(child.urls).toEqual([{ url: 'https://ok.example', label: 'ok' }]);
    expect(child.attachments?.map((a) => [a.attachment_id, a.content_type])).toEqual([
      ['a1', 'application/octet-stream'],
    ]);
    expect(child.progress).toBeNull();
    expect(child.children[0]?.image?.thumb).toBe('data:image/png;base64,AA==');
  });
});
