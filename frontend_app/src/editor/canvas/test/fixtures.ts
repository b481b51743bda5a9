import { vi } from 'vitest';
import { normalizeNode, type MapNode } from '../../../map';
import type { Box } from '../boxes';

/** A normalised node whose text defaults to its id. */
export function node(id: string, fields: Partial<MapNode> = {}, children: MapNode[] = []): MapNode {
  return normalizeNode({ id, text: id, children, ...fields } as MapNode);
}

/**
 * root ─ a ─ a1, a2
 *      ─ b (left) ─ b1
 *      ─ c
 */
export function smallTree(): MapNode {
  return node('root', { text: 'Central Topic' }, [
    node('a', {}, [node('a1'), node('a2')]),
    node('b', { side: 'left' }, [node('b1')]),
    node('c'),
  ]);
}

/** Boxes in the order given (callers list them in layout order). */
export function boxes(entries: Record<string, [number, number, number, number]>): Map<string, Box> {
  return new Map(Object.entries(entries).map(([id, [x, y, w, h]]) => [id, { x, y, w, h }]));
}

/** Every element measures as an 800 by 600 stage at the page's corner (jsdom lays nothing out). */
export function mockStageRect(): void {
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockReturnValue({
    x: 0,
    y: 0,
    left: 0,
    top: 0,
    width: 800,
    height: 600,
    right: 800,
    bottom: 600,
    toJSON: () => ({}),
  } as DOMRect);
}
