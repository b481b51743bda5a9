import { beforeAll, describe, expect, it } from 'vitest';
import type { MapNode } from '../document';
import { deepFreeze, node } from '../test/fixtures';
import { generatedTree, seededRandom } from '../test/generatedTree';
import { TREE_EDITS } from '../test/treeEditCases';
import { addChildNode, addSiblingNode, deleteNode, placeNewNode, updateNode } from '../treeEdits';
import { edgePath } from './edgePath';
import { scaledImageSize } from './imageSize';
import { LayoutCache, layoutTree, type LayoutMap } from './layoutTree';
import { measureNode, nodeBoxSize } from './measureNode';
import { editorBox, nodeGeometry } from './nodeGeometry';
import { attachmentLineId, visibleTextLines } from './textLines';
import { forceTextWidthFallback, textWidth } from './textWidth';

beforeAll(() => forceTextWidthFallback());

const box = (layout: LayoutMap, id: string) => {
  const b = layout.get(id);
  if (!b) throw new Error(`no box ${id}`);
  return b;
};
const W = (chars: number, size = 14) => chars * size * 0.6;

describe('text measurement without a canvas', () => {
  it('estimates 0.6 of the size per character', () => {
    expect(textWidth('abc', 14)).toBeCloseTo(25.2, 10);
    expect(textWidth('', 14)).toBe(0);
  });
});

type LayoutCase = { name: string; tree: () => MapNode; check: (l: LayoutMap) => void };

const layoutCases: LayoutCase[] = [
  {
    name: 'a lone root is one box with its left edge at 0, centred on 0, measured in its own bold face',
    tree: () => node('root', { text: 'Central Topic' }),
    check: (l) => {
      expect(box(l, 'root')).toMatchObject({ x: 0, y: -18, h: 36, direction: 'right' });
      expect(box(l, 'root').w).toBeCloseTo(Math.max(80, W(13, 15) + 36), 10);
    },
  },
  {
    name: 'three text lines give a body of 76; a note adds 18 above and moves the text down by 18',
    tree: () =>
      node('root', {}, [
        node('plain', { text: 'one\ntwo\nthree' }),
        node('noted', { text: 'one\ntwo\nthree', notes: ' x ' }),
      ]),
    check: (l) => {
      const plain = box(l, 'plain');
      const noted = box(l, 'noted');
      expect(plain.h).toBe(76);
      expect(noted.h).toBe(94);
      const gp = nodeGeometry(plain, plain.parts);
      const gn = nodeGeometry(noted, noted.parts);
      expect(gn.lineStartY - noted.y - (gp.lineStartY - plain.y)).toBe(18);
      expect(gp.lineStartY).toBe(plain.y + 38 - 20);
    },
  },
  {
    name: 'a dated node reserves 34 more in the stacking but keeps its box size',
    tree: () => node('root', {}, [node('d', { startDate: '2026-12-15T09:30' }), node('e')]),
    check: (l) => {
      const d = box(l, 'd');
      expect(d.h).toBe(36);
      expect(d.subtreeH).toBe(70);
      expect(d.visualTopExtra).toBe(34);
      // stack: 70 + 8 + 36 = 114, centred on 0; badge and box centred on the slot
      expect(d.y).toBe(-57 + 34);
      expect(box(l, 'e').y).toBe(-57 + 70 + 8);
    },
  },
  {
    name: 'left root children stack on the left in list order, apart from the right group',
    tree: () =>
      node('root', { text: 'R' }, [
        node('r1'),
        node('l1', { side: 'left' }),
        node('r2', { side: 'right' }),
        node('l2', { side: 'left' }),
      ]),
    check: (l) => {
      const root = box(l, 'root');
      for (const id of ['r1', 'r2']) {
        expect(box(l, id).direction).toBe('right');
        expect(box(l, id).x).toBe(root.w + 40);
      }
      for (const id of ['l1', 'l2']) {
        expect(box(l, id).direction).toBe('left');
        expect(box(l, id).x).toBe(-box(l, id).w - 40);
      }
      expect(box(l, 'r1').y).toBe(-40);
      expect(box(l, 'r2').y).toBe(4);
      expect(box(l, 'l1').y).toBe(-40);
      expect(box(l, 'l2').y).toBe(4);
    },
  },
  {
    name: 'a collapsed node leaves its descendants out and its subtree shrinks to its own height',
    tree: () => node('root', {}, [node('a', { collapsed: true }, [node('a1'), node('a2')])]),
    check: (l) => {
      expect([...l.keys()]).toEqual(['a', 'root']);
      expect(box(l, 'a').subtreeH).toBe(36);
    },
  },
  {
    name: 'a manually placed node is drawn there while its children stay beside its computed slot',
    tree: () => node('root', { text: 'R' }, [node('m', { customX: 500, customY: -300 }, [node('k')])]),
    check: (l) => {
      const m = box(l, 'm');
      expect([m.x, m.y]).toEqual([500, -300]);
      const slotX = box(l, 'root').w + 40;
      expect(box(l, 'k').x).toBe(slotX + m.w + 40);
      expect(box(l, 'k').y).toBe(-18);
    },
  },
  {
    name: 'a manual position counts only when both coordinates are finite numbers',
    tree: () =>
      node('root', { text: 'R' }, [
        node('half', { customX: 500 }),
        node('nan', { customX: 500, customY: NaN }),
        node('text', { customX: 500, customY: '20' as unknown as number }),
        node('nul', { customX: 500, customY: null as unknown as number }),
      ]),
    check: (l) => {
      for (const id of ['half', 'nan', 'text', 'nul']) expect(box(l, id).x).toBe(box(l, 'root').w + 40);
    },
  },
  {
    name: 'boxes come children first, in list order, the root last',
    tree: () =>
      node('root', {}, [node('a', {}, [node('a1'), node('a2')]), node('b', { side: 'left' }, [node('b1')]), node('c')]),
    check: (l) => expect([...l.keys()]).toEqual(['a1', 'a2', 'a', 'b1', 'b', 'c', 'root']),
  },
  {
    name: 'an icon the registry does not know still takes its padding',
    tree: () => node('root', {}, [node('i', { text: 'x', icons: ['NoSuchIcon'] })]),
    check: (l) => {
      expect(box(l, 'i').parts.leftPad).toBe(22);
      expect(box(l, 'i').w).toBe(80);
    },
  },
  {
    name: 'checkbox, two icons and a progress pie add their paddings',
    tree: () =>
      node('root', {}, [node('i', { text: 'x'.repeat(20), checked: false, icons: ['Star', 'Flag'], progress: 50 })]),
    check: (l) => {
      expect(box(l, 'i').parts.leftPad).toBe(22 + 42 + 38);
      expect(box(l, 'i').w).toBeCloseTo(W(20) + 36 + 102, 10);
    },
  },
  {
    name: 'a text made only of an attachment line has no visible lines and the smallest box',
    tree: () => node('root', {}, [node('f', { text: '[Attachment: a.pdf](attachment://abc-123)' })]),
    check: (l) => {
      expect(box(l, 'f').parts.lines).toEqual([]);
      expect([box(l, 'f').w, box(l, 'f').h]).toEqual([80, 36]);
    },
  },
  {
    name: 'web links widen the text to 120 and add a footer row each; a vault link adds one row',
    tree: () =>
      node('root', {}, [
        node('w', {
          text: 'x',
          urls: [
            { url: 'a', label: '' },
            { url: 'b', label: '' },
          ],
          link: { type: 'vault', id: 'v', label: '' },
        }),
      ]),
    check: (l) => {
      const w = box(l, 'w');
      expect(w.parts.footerH).toBe(54);
      expect(w.parts.link).toEqual({ id: 'v', label: 'v' });
      expect(w.w).toBe(156);
      expect(w.h).toBe(36 + 54);
      expect(nodeGeometry(w, w.parts).footerTopY).toBe(w.y + 36);
    },
  },
  {
    name: 'tags, files and a picture stack their bands above the body',
    tree: () =>
      node('root', {}, [
        node('p', {
          text: 'x',
          tags: ['t'],
          attachments: [{ attachment_id: 'f', name: 'f', content_type: 'x', size_bytes: 1 }],
          image: { thumb: 'data:image/webp;base64,AA', w: 200, h: 100, size: 'M' },
        }),
      ]),
    check: (l) => {
      const p = box(l, 'p');
      expect(p.parts.image).toMatchObject({ w: 128, h: 64 });
      expect(p.w).toBe(128 + 36);
      expect(p.h).toBe(18 + 18 + 70 + 36);
      const g = nodeGeometry(p, p.parts);
      expect([g.tagTopY - p.y, g.tagBottomY - p.y, g.imageY - p.y, g.bodyTopY - p.y, g.bodyH]).toEqual([
        18, 36, 39, 106, 36,
      ]);
    },
  },
];

describe('layout', () => {
  it.each(layoutCases)('$name', ({ tree, check }) => check(layoutTree(deepFreeze(tree()), 0, 0)));

  it('passes the map picture sizes and the merged file count through the measure', () => {
    const tree = node('root', {}, [node('p', { image: { thumb: 'data:,', w: 64, h: 32, size: 'L' } })]);
    const l = layoutTree(tree, 0, 0, (n) =>
      measureNode(n, { imageSizes: { S: 64, M: 128, L: 300 }, attachmentCount: 3 }),
    );
    expect(box(l, 'p').parts).toMatchObject({ image: { w: 300, h: 150 }, attachmentCount: 3, topMetaH: 18 });
  });

  it('keeps a small picture at its own size with default sizes and no class', () => {
    expect(scaledImageSize({ w: 64, h: 40 })).toEqual({ w: 64, h: 40 });
    expect(scaledImageSize({ w: 64, h: 40 }, { S: 64, M: 128, L: 256 })).toEqual({ w: 64, h: 40 });
    expect(scaledImageSize({ w: 0, h: 0, size: 'M' })).toEqual({ w: 0, h: 0 });
  });

  it('grows the in-place editor with the typed text', () => {
    const n = node('n', { text: 'ab' });
    const parts = measureNode(n);
    const size = nodeBoxSize(n, parts);
    const b = { x: 0, y: 0, w: size.w, h: size.h };
    const g = nodeGeometry(b, parts);
    const small = editorBox(b, g, 'ab');
    const big = editorBox(b, g, `${'x'.repeat(40)}\nsecond`);
    expect(small.w).toBe(80 - 36);
    expect(big.w).toBeCloseTo(W(40) + 16, 10);
    expect(big.h).toBe(48);
    expect(big.x + big.w / 2).toBe(g.textCentreX);
  });
});

describe('text lines and curves', () => {
  it('hides attachment reference lines, and reads their ids', () => {
    const text = 'Title\n  [Attachment: report (v2).pdf](attachment://1a2b-3c)  \n[Attachment: x]\nlast';
    expect(visibleTextLines(text)).toEqual(['Title', '[Attachment: x]', 'last']);
    expect(attachmentLineId(' [Attachment: r.pdf](attachment://1a2b-3c) ')).toBe('1a2b-3c');
    expect(attachmentLineId('plain')).toBeNull();
    expect(visibleTextLines(undefined)).toEqual(['']);
  });

  it('writes a cubic curve with the shortest numbers', () => {
    expect(edgePath(0, 0, 10, 20)).toBe('M 0,0 C 5,0 5,20 10,20');
    expect(edgePath(1, 2.5, 4, -3)).toBe('M 1,2.5 C 2.5,2.5 2.5,-3 4,-3');
  });
});

describe('placing a new node in a hand-arranged group', () => {
  const layout = (t: MapNode) => layoutTree(t, 0, 0);

  it('leaves the automatic layout alone when nothing in the group is placed by hand', () => {
    const tree = node('root', {}, [node('a'), node('b', { side: 'left', customX: 1, customY: 1 })]);
    const result = addChildNode(tree, 'root')!;
    expect(placeNewNode(result, layout)).toBe(result);
  });

  it('puts the node below its previous sibling, right edges aligned on the left side', () => {
    const tree = node('root', {}, [node('l', { side: 'left', text: 'a wide left node', customX: -400, customY: 100 })]);
    const placed = placeNewNode(addSiblingNode(tree, 'l')!, layout);
    const prev = box(layout(tree), 'l');
    const fresh = box(layout(placed.tree), placed.node.id);
    expect(placed.node.customY).toBe(100 + prev.h + 8);
    expect(placed.node.customX).toBe(Math.round(-400 + prev.w - fresh.w));
  });

  it('puts a first child beside its hand-placed parent', () => {
    const tree = node('root', {}, [node('p', { customX: 300, customY: 50 })]);
    const placed = placeNewNode(deepFreeze(addChildNode(tree, 'p')!), layout);
    const parent = box(layout(tree), 'p');
    expect(placed.node.customX).toBe(Math.round(300 + parent.w + 40));
    expect(placed.node.customY).toBe(50);
  });
});

describe('layout cache', () => {
  it('after an edit lays out exactly as afresh, reusing the boxes of nodes that did not move', () => {
    const tree = node('root', {}, [
      node('a', {}, [node('a1'), node('a2')]),
      node('b', { side: 'left' }, [node('b1')]),
      node('c'),
    ]);
    const cache = new LayoutCache();
    const before = layoutTree(tree, 0, 0, undefined, cache);
    // A child added under "c" moves "c" and its group; the left side stays where it was.
    const edited = addChildNode(tree, 'c')!.tree;
    const after = layoutTree(edited, 0, 0, undefined, cache);
    const fresh = layoutTree(edited, 0, 0);
    const plain = (l: LayoutMap) => [...l].map(([id, b]) => [id, b.x, b.y, b.w, b.h, b.direction, b.subtreeH]);
    expect(plain(after)).toEqual(plain(fresh));
    expect(after.get('b1')).toBe(before.get('b1'));
    expect(after.get('b')).toBe(before.get('b'));
    expect(after.get('c')).not.toBe(before.get('c'));
  });

  it('tells where a branch stands on either side, and leaves the root, which grows both ways, to a walk', () => {
    const tree = node('root', {}, [
      node('a', {}, [node('a1'), node('a2', { startDate: '2026-12-15T09:30' })]),
      node('b', { side: 'left' }, [node('b1', { text: 'a much longer text' }), node('b2')]),
    ]);
    const layout = layoutTree(tree, 0, 0, undefined, new LayoutCache());
    expect(layout.subtreeBounds?.(tree)).toBeNull();
    for (const [top, inside] of [
      ['a', ['a', 'a1', 'a2']],
      ['b', ['b', 'b1', 'b2']],
    ] as const) {
      const r = layout.subtreeBounds?.(box(layout, top).node);
      if (!r) throw new Error(`no rectangle for ${top}`);
      for (const id of inside) {
        const b = box(layout, id);
        expect(b.x >= r.minX && b.x + b.w <= r.maxX, `${id} across`).toBe(true);
        expect(b.y - b.visualTopExtra >= r.minY && b.y + b.h <= r.maxY, `${id} up and down`).toBe(true);
      }
      // Tight, within the unit of slack.
      const xs = inside.map((id) => box(layout, id));
      expect(r.minX).toBeCloseTo(Math.min(...xs.map((b) => b.x)) - 1, 6);
      expect(r.maxX).toBeCloseTo(Math.max(...xs.map((b) => b.x + b.w)) + 1, 6);
    }
  });

  it('stays exact through edits, deletions and going back to earlier trees (undo), in any order', () => {
    const ids = (t: MapNode): string[] => [t.id, ...t.children.flatMap(ids)];
    let tree = node('root', {}, [
      node('a', {}, [node('a1', {}, [node('a11'), node('a12')]), node('a2')]),
      node('b', { side: 'left' }, [node('b1'), node('b2', {}, [node('b21')])]),
      node('c', {}, [node('c1')]),
    ]);
    const trees = [tree];
    const cache = new LayoutCache();
    const plain = (l: LayoutMap) => [...l].map(([id, b]) => [id, b.x, b.y, b.w, b.h, b.direction, b.subtreeH]);
    // A fixed walk of adds and deletes at different depths and sides.
    for (let step = 0; step < 24; step += 1) {
      const all = ids(tree);
      const at = all[(step * 7) % all.length] as string;
      const next = step % 3 === 2 && at !== 'root' ? deleteNode(tree, at)?.tree : addChildNode(tree, at)?.tree;
      if (next) tree = next;
      trees.push(tree);
      // Lay out the new tree, then one from further back, as undo and redo would.
      for (const t of [tree, trees[Math.floor(step / 2)] as MapNode, tree]) {
        expect(plain(layoutTree(t, 0, 0, undefined, cache))).toEqual(plain(layoutTree(t, 0, 0)));
      }
    }
  });
});

describe('incremental layout against a fresh one', () => {
  const ids = (t: MapNode): string[] => [t.id, ...(t.children ?? []).flatMap(ids)];
  const plain = (l: LayoutMap) => [...l].map(([id, b]) => [id, b.node.id, b.x, b.y, b.w, b.h, b.direction, b.subtreeH]);

  const start = () =>
    generatedTree({
      count: 60,
      seed: 3,
      minKids: 1,
      kidSpread: 4,
      makeChild: (made, parent, i) =>
        node(`n${made}`, { text: `Node ${made}`, side: parent.id === 'root' && i % 2 ? 'left' : undefined }),
    });

  it.each([1, 2, 3, 4, 5, 6])(
    'after a run of random edits and undos (seed %i), every layout equals a fresh one',
    (seed) => {
      const random = seededRandom(seed);
      const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)] as T;
      let tree = start();
      const trees = [tree];
      const cache = new LayoutCache();
      let previous = layoutTree(tree, 0, 0, undefined, cache);
      const previousTree = () => trees[trees.length - 2] as MapNode;
      for (let step = 0; step < 120; step += 1) {
        const all = ids(tree);
        const edit = pick(TREE_EDITS);
        const next = edit.apply(tree, pick(all), pick(all));
        // Now and then a step goes back to an earlier tree, as undo does.
        if (random() < 0.15) tree = pick(trees);
        else if (next) tree = next;
        trees.push(tree);
        const layout = layoutTree(tree, 0, 0, undefined, cache);
        const fresh = layoutTree(tree, 0, 0);
        expect(plain(layout), `step ${step}: ${edit.name}`).toEqual(plain(fresh));
        expect(layout.size).toBe(fresh.size);
        for (const id of all) expect(layout.has(id), `step ${step}: ${id}`).toBe(fresh.has(id));
        // Every box of a subtree lies inside the rectangle the layout tells for it.
        for (const [, b] of fresh) {
          const r = layout.subtreeBounds?.(b.node);
          if (!r) continue;
          for (const id of ids(b.node)) {
            const inner = fresh.get(id);
            if (!inner) continue;
            expect(inner.x >= r.minX && inner.x + inner.w <= r.maxX, `${id} in ${b.node.id}`).toBe(true);
            expect(
              inner.y - inner.visualTopExtra >= r.minY && inner.y + inner.h <= r.maxY,
              `${id} in ${b.node.id}`,
            ).toBe(true);
          }
        }
        // The layout before this one still shows its own tree.
        expect(plain(previous)).toEqual(plain(layoutTree(previousTree(), 0, 0)));
        previous = layout;
      }
    },
  );

  it('asked for one box first, still places every other exactly', () => {
    const cache = new LayoutCache();
    const tree = start();
    layoutTree(tree, 0, 0, undefined, cache);
    const edited = updateNode(tree, 'n7', (n) => void (n.tags = ['x'])) as MapNode;
    const layout = layoutTree(edited, 0, 0, undefined, cache);
    const fresh = layoutTree(edited, 0, 0);
    // Deep first, then the rest in layout order.
    const deepest = [...fresh.keys()][0] as string;
    expect(layout.get(deepest)).toEqual(fresh.get(deepest));
    expect(plain(layout)).toEqual(plain(fresh));
  });
});
