import type { MapNode } from '../document';

/** A small deterministic random source (linear congruential), so generated maps repeat exactly. */
export function seededRandom(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

export interface GeneratedTreeOptions {
  count: number;
  seed: number;
  /** Children per parent: minKids plus a random whole number below kidSpread. */
  minKids: number;
  kidSpread: number;
  /** Makes the child number `made`, the `index`-th of `parent`; may draw from `random`. */
  makeChild: (made: number, parent: MapNode, index: number, random: () => number) => MapNode;
}

/** A map of `count` nodes filled breadth first, for benchmarks and browser fixtures. */
export function generatedTree({ count, seed, minKids, kidSpread, makeChild }: GeneratedTreeOptions): MapNode {
  const random = seededRandom(seed);
  const root: MapNode = { id: 'root', text: 'Central Topic', children: [] };
  const queue: MapNode[] = [root];
  let made = 1;
  while (made < count) {
    const parent = queue.shift() as MapNode;
    const kids = minKids + Math.floor(random() * kidSpread);
    for (let i = 0; i < kids && made < count; i += 1) {
      const child = makeChild(made, parent, i, random);
      parent.children.push(child);
      queue.push(child);
      made += 1;
    }
  }
  return root;
}
