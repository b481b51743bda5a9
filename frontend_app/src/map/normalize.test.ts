import { describe, expect, it } from 'vitest';
import type { MapNode } from './document';
import { normalizeNode, openMapDocument, readImageSizes, readViewState } from './normalize';
import { clampImageSize } from './layout/imageSize';
import { allNodes } from './treeQueries';
import { node } from './test/fixtures';

const tree = node('root', {}, [node('a'), node('b')]);

describe('reading the saved view', () => {
  it.each([
    ['zoom above the limit', { zoom: 5 }, { zoom: 3 }],
    ['zoom below the limit', { zoom: 0.01 }, { zoom: 0.3 }],
    ['zoom that is not a number', { zoom: 'big' }, { zoom: 1 }],
    ['pan as text', { pan_x: '12', pan_y: null }, { pan_x: 160, pan_y: 300 }],
    ['pan not finite', { pan_x: Infinity }, { pan_x: 160 }],
    ['pan kept as stored', { pan_x: -20.5, pan_y: 7 }, { pan_x: -20.5, pan_y: 7 }],
    ['selection of a node that no longer exists', { selected_node_id: 'gone' }, { selected_node_id: 'root' }],
    ['selection of an existing node', { selected_node_id: 'b' }, { selected_node_id: 'b' }],
    ['focus anchor gone', { focus_mode: 1, focus_anchor_id: 'gone' }, { focus_mode: true, focus_anchor_id: null }],
    ['focus anchor kept', { focus_mode: 0, focus_anchor_id: 'a' }, { focus_mode: false, focus_anchor_id: 'a' }],
    ['no view at all', undefined, { pan_x: 160, pan_y: 300, zoom: 1, selected_node_id: 'root' }],
  ])('%s', (_name, stored, expected) => {
    expect(readViewState(stored, tree)).toMatchObject(expected);
  });
});

describe('picture sizes', () => {
  it('lays stored sizes over the defaults and clamps where used', () => {
    const sizes = readImageSizes({ M: 600 });
    expect([sizes.S, sizes.M, sizes.L].map(clampImageSize)).toEqual([64, 512, 256]);
  });

  it.each([
    [600, 512],
    [10, 32],
    [100.4, 100],
    ['big', 32],
    [NaN, 32],
    [undefined, 32],
  ])('clamps %s to %s', (value, expected) => {
    expect(clampImageSize(value)).toBe(expected);
  });
});

describe('normalising a stored tree', () => {
  it('fills missing lists and nulls and keeps other fields as found', () => {
    const raw = { id: 'root', text: 'T', children: [{ id: 'x', color: '#abc' }] } as unknown as MapNode;
    normalizeNode(raw);
    expect(raw.children[0]).toEqual({
      id: 'x',
      color: '#abc',
      icons: [],
      urls: [],
      attachments: [],
      tags: [],
      checked: null,
      progress: null,
      startDate: null,
      endDate: null,
      children: [],
    });
    expect(raw).not.toHaveProperty('collapsed');
  });

  it('gives later duplicates of an id fresh ids, so edits reach the node meant', () => {
    const raw = {
      id: 'root',
      children: [
        { id: 'dup', text: 'first', children: [{ id: 'dup', text: 'inner' }] },
        { id: 'dup', text: 'second' },
        { id: 'root', text: 'impostor' },
      ],
    } as unknown as MapNode;
    normalizeNode(raw);
    const nodes = allNodes(raw);
    expect(new Set(nodes.map((n) => n.id)).size).toBe(nodes.length);
    expect(nodes.find((n) => n.id === 'dup')?.text).toBe('first');
    expect(nodes.find((n) => n.id === 'root')).toBe(raw);
  });

  it('opens a document without a root at the default map', () => {
    const opened = openMapDocument({ version: 'tree' });
    expect(opened.root).toMatchObject({ id: 'root', text: 'Central Topic', children: [] });
    expect(opened.imageSizes).toEqual({ S: 64, M: 128, L: 256 });
    expect(opened.view.selected_node_id).toBe('root');
    expect(openMapDocument({ root: { text: 'No id' } }).root).toMatchObject({ id: 'root', text: 'No id' });
  });
});
