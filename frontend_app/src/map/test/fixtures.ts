import type { MapNode } from '../document';
import { normalizeNode } from '../normalize';

/** A normalised node with the given fields and children. */
export function node(id: string, fields: Partial<MapNode> = {}, children: MapNode[] = []): MapNode {
  return normalizeNode({ id, text: id, children, ...fields } as MapNode);
}

/**
 * root ─ a (right) ─ a1, a2
 *      ─ b (left)  ─ b1 ─ b11
 *      ─ c
 */
export function sampleTree(): MapNode {
  return node('root', { text: 'Central Topic' }, [
    node('a', {}, [node('a1'), node('a2')]),
    node('b', { side: 'left' }, [node('b1', {}, [node('b11')])]),
    node('c'),
  ]);
}

export function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const v of Object.values(value as object)) deepFreeze(v);
  }
  return value;
}

export function ids(n: MapNode): string[] {
  return n.children.map((c) => c.id);
}
