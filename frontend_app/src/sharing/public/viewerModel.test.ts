import { describe, expect, it } from 'vitest';
import { fitView, layoutForViewer, zoomAbout, MAX_SCALE, MIN_SCALE } from './viewerModel';
import type { MapNode } from '../../map';

const node = (id: string, children: MapNode[] = [], extra: Partial<MapNode> = {}): MapNode =>
  ({ id, text: id, children, collapsed: false, ...extra }) as MapNode;

describe('viewer geometry', () => {
  const root = node('root', [node('a', [node('a1')], { collapsed: true }), node('b')]);

  it('ignores the stored folds and follows the reader\'s', () => {
    expect(layoutForViewer(root, null, new Set(), null, new Map()).byId.has('a1')).toBe(true);
    expect(layoutForViewer(root, null, new Set(['a']), null, new Map()).byId.has('a1')).toBe(false);
  });

  it('lays out only the focused branch, the whole map for an unknown id', () => {
    expect([...layoutForViewer(root, null, new Set(), 'a', new Map()).byId.keys()].sort()).toEqual(['a', 'a1']);
    expect(layoutForViewer(root, null, new Set(), 'nope', new Map()).byId.size).toBe(4);
  });

  it('leaves no room for what it does not draw: a note, files, tags, dates, links', () => {
    const box = (extra: Partial<MapNode>) =>
      layoutForViewer(node('root', [node('a', [], extra)]), null, new Set(), null, new Map()).byId.get('a')!;
    const plain = box({});
    const marked = box({
      notes: 'a note',
      tags: ['urgent'],
      startDate: '2026-01-01',
      urls: [{ url: 'https://example.org', label: 'site' }],
      attachments: [{ id: 'f1', name: 'f.pdf' }],
    } as unknown as Partial<MapNode>);
    expect([marked.w, marked.h]).toEqual([plain.w, plain.h]);
  });

  it('moves a node alone, not its children', () => {
    const plain = layoutForViewer(root, null, new Set(), null, new Map());
    const moved = layoutForViewer(root, null, new Set(), null, new Map([['a', { dx: 30, dy: -10 }]]));
    expect(moved.byId.get('a')!.x).toBe(plain.byId.get('a')!.x + 30);
    expect(moved.byId.get('a1')!.x).toBe(plain.byId.get('a1')!.x);
  });

  it('fits within the margins and at most 1.5, and does nothing for empty bounds', () => {
    const v = fitView({ minX: 0, minY: 0, maxX: 100, maxY: 50 }, 1000, 800);
    expect(v).toEqual({ scale: 1.5, x: 425, y: 362.5 });
    expect(fitView({ minX: 0, minY: 0, maxX: 0, maxY: 50 }, 1000, 800)).toBeNull();
  });

  it('zooms about a point and stops at the limits', () => {
    let v = { x: 0, y: 0, scale: 1 };
    for (let i = 0; i < 30; i += 1) v = zoomAbout(v, v.scale * 1.25, 100, 100);
    expect(v.scale).toBe(MAX_SCALE);
    expect(zoomAbout(v, 99, 100, 100)).toBe(v);
    for (let i = 0; i < 60; i += 1) v = zoomAbout(v, v.scale / 1.25, 100, 100);
    expect(v.scale).toBe(MIN_SCALE);
    const z = zoomAbout({ x: 10, y: 20, scale: 1 }, 2, 110, 220);
    expect(z).toEqual({ x: -90, y: -180, scale: 2 });
  });
});
