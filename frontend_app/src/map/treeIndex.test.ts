import { describe, expect, it } from 'vitest';
import type { MapNode } from './document';
import { node } from './test/fixtures';
import { generatedTree, seededRandom } from './test/generatedTree';
import { TREE_EDITS } from './test/treeEditCases';
import { TreeIndex } from './treeIndex';
import { deleteNode, updateNode } from './treeEdits';
import { findNode, isInSubtree } from './treeQueries';

/** Every node's place by a plain walk (the first of an id in pre-order), to hold the index's answers against. */
function walked(root: MapNode): Map<string, { node: MapNode; parent: MapNode | null; above: Set<string> }> {
  const out = new Map<string, { node: MapNode; parent: MapNode | null; above: Set<string> }>();
  const visit = (node: MapNode, parent: MapNode | null, above: Set<string>) => {
    if (!out.has(node.id)) out.set(node.id, { node, parent, above });
    const mine = new Set(above).add(node.id);
    for (const child of node.children) visit(child, node, mine);
  };
  visit(root, null, new Set());
  return out;
}

const ids = (t: MapNode): string[] => [t.id, ...t.children.flatMap(ids)];

function expectSameLookups(tree: MapNode, wanted: Iterable<string>, label: string): void {
  const places = walked(tree);
  for (const id of wanted) {
    const place = places.get(id);
    const found = findNode(tree, id);
    if (!place) {
      expect(found, `${label}: ${id} is not in the tree`).toBeNull();
      continue;
    }
    expect(found?.node, `${label}: ${id}`).toBe(place.node);
    expect(found?.parent ?? null, `${label}: parent of ${id}`).toBe(place.parent);
    expect(found?.index, `${label}: place of ${id}`).toBe(
      place.parent ? place.parent.children.indexOf(place.node) : -1,
    );
  }
}

describe('tree index', () => {
  const start = () =>
    generatedTree({
      count: 60,
      seed: 5,
      minKids: 1,
      kidSpread: 4,
      makeChild: (made, parent, i) =>
        node(`n${made}`, { side: parent.id === 'root' && i % 2 ? 'left' : undefined, collapsed: made % 11 === 0 }),
    });

  it.each([1, 2, 3, 4, 5, 6])(
    'after a run of random edits and undos (seed %i), every lookup answers as a walk of the tree',
    (seed) => {
      const random = seededRandom(seed);
      const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)] as T;
      let tree = start();
      const index = new TreeIndex();
      index.adopt(tree);
      const trees = [tree];
      // Ids of every tree so far: deleted nodes must not be found, folded ones must.
      const everSeen = new Set(ids(tree));
      for (let step = 0; step < 150; step += 1) {
        const all = ids(tree);
        const edit = pick(TREE_EDITS);
        const next = edit.apply(tree, pick(all), pick(all));
        // Now and then a step goes back to an earlier tree, as undo does.
        if (random() < 0.15) tree = pick(trees);
        else if (next) tree = next;
        // Committed, as the session does with every tree it installs.
        index.adopt(tree);
        trees.push(tree);
        for (const id of ids(tree)) everSeen.add(id);
        expectSameLookups(tree, [...everSeen, 'missing'], `step ${step}: ${edit.name}`);
        const places = walked(tree);
        for (let k = 0; k < 5; k += 1) {
          const a = pick(all);
          const b = pick(all);
          expect(isInSubtree(tree, a, b), `step ${step}: ${b} below ${a}`).toBe(
            a === b || (places.get(b)?.above.has(a) ?? false),
          );
        }
      }
    },
  );

  it('answers for trees an edit made from an indexed one, and leaves other trees to a walk', () => {
    const tree = node('root', {}, [node('a', {}, [node('a1')]), node('b')]);
    new TreeIndex().adopt(tree);
    // Made by edits, never adopted: looked up through the index all the same.
    const folded = updateNode(tree, 'a', (n) => void (n.collapsed = true)) as MapNode;
    const removed = deleteNode(folded, 'a1')!.tree;
    expectSameLookups(folded, ['a1', 'b'], 'folded');
    expectSameLookups(removed, ['a1', 'a', 'b'], 'removed');
    expectSameLookups(tree, ['a1'], 'back to the first');
    // A tree built apart (an import, a viewer's copy) has no index and is walked.
    const apart = node('root', {}, [node('a1')]);
    expectSameLookups(apart, ['a1', 'a'], 'apart');
  });
});
