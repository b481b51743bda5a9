import { describe, expect, it } from 'vitest';
import { acceptPayload, countNodes, MAX_PUBLIC_DEPTH, viewerDocument } from './publicPayload';
import type { MapDocument, MapNode } from '../../map';

const tree = (root: unknown, extra: Record<string, unknown> = {}) => ({
  format: 'cobaltnest-publication-v1',
  title: 'Plans',
  exported_at: '2026-01-01T00:00:00.000Z',
  tree: { version: 'tree', root, ...extra },
  attachments: [],
});

describe('accepting a published payload', () => {
  it.each([
    ['another format', { ...tree({ id: 'root', text: 'x' }), format: 'cobaltnest-publication-v2' }],
    ['no tree', { format: 'cobaltnest-publication-v1' }],
    ['a tree without root', { format: 'cobaltnest-publication-v1', tree: { version: 'tree' } }],
    ['a list', []],
    ['text', 'hello'],
  ])('refuses %s', (_what, raw) => {
    expect(acceptPayload(raw)).toBeNull();
  });

  it('fills title, time and files when they are missing', () => {
    const p = acceptPayload({ format: 'cobaltnest-publication-v1', tree: { root: { id: 'root' } } });
    expect(p).toMatchObject({ title: 'Untitled map', exported_at: '', attachments: [] });
    expect(p?.tree.root.children).toEqual([]);
  });

  it.each([
    ['a data picture', 'data:image/webp;base64,AAAA', true],
    ['a remote picture', 'https://tracker.example/p.png', false],
    ['a script address', 'javascript:alert(1)', false],
    ['an SVG document', 'data:text/html,<svg onload=alert(1)>', false],
  ])('keeps only data pictures: %s', (_what, thumb, kept) => {
    const p = acceptPayload(tree({ id: 'root', children: [{ id: 'a', image: { thumb, w: 9000, h: -4 } }] }));
    const image = p?.tree.root.children[0]?.image;
    expect(Boolean(image)).toBe(kept);
    if (image) expect([image.w, image.h]).toEqual([512, 64]);
  });

  it('clamps picture sizes and cuts branches below the depth limit', () => {
    let deep: Record<string, unknown> = { id: 'leaf' };
    for (let i = 0; i < MAX_PUBLIC_DEPTH + 50; i += 1) deep = { id: `n${i}`, children: [deep] };
    const p = acceptPayload(tree({ id: 'root', children: [deep] }, { image_sizes: { S: 1e9, M: -5, L: 'x' } }));
    expect(p?.tree.image_sizes).toEqual({ S: 512, M: 32, L: 32 });
    expect(countNodes(p!.tree.root)).toBe(MAX_PUBLIC_DEPTH + 1);
  });
});

describe('a map shown from elsewhere (a shared vault)', () => {
  it('gets the same clean-up on a copy, and the caller keeps its tree whole', () => {
    let deep: MapNode = { id: 'leaf', text: 'leaf', children: [] } as unknown as MapNode;
    for (let i = 0; i < MAX_PUBLIC_DEPTH + 5; i += 1) deep = { id: `n${i}`, text: '', children: [deep] } as unknown as MapNode;
    const picture = { thumb: 'data:image/webp;base64,AAAA', w: 90000, h: 70000 };
    const tree = {
      version: 'tree',
      root: { id: 'root', text: 'Shared', children: [{ id: 'p', text: 'pic', image: picture, children: [] }, deep] },
      image_sizes: { S: 64, M: 128, L: 1e9 },
    } as unknown as MapDocument;
    const shown = viewerDocument(tree)!;
    expect(shown.root.children[0]?.image).toMatchObject({ w: 512, h: 512 });
    expect(shown.image_sizes.L).toBeLessThan(1e9);
    expect(countNodes(shown.root)).toBeLessThan(countNodes(tree.root));
    expect(tree.root.children[0]?.image).toEqual(picture);
  });
});
