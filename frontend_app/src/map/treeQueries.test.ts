import { describe, expect, it } from 'vitest';
import { nextInCycle, toggleInList } from './listCycles';
import { PROGRESS_CYCLE } from './commands';
import { deepFreeze, node, sampleTree } from './test/fixtures';
import type { MapNode } from './document';
import { generatedTree, seededRandom } from './test/generatedTree';
import { TREE_EDITS } from './test/treeEditCases';
import { updateNode } from './treeEdits';
import {
  allNodes,
  countChecked,
  countCheckedKept,
  deepCopy,
  findNode,
  isInSubtree,
  outlineText,
  subtreeIds,
  topLevelSelection,
  visibleNodes,
} from './treeQueries';

describe('tree queries', () => {
  const tree = deepFreeze(sampleTree());

  it('finds nodes with their parent and index', () => {
    expect(findNode(tree, 'root')).toMatchObject({ parent: null });
    expect(findNode(tree, 'b11')).toMatchObject({ node: { id: 'b11' }, parent: { id: 'b1' }, index: 0 });
    expect(findNode(tree, 'gone')).toBeNull();
    expect(isInSubtree(tree, 'b', 'b11')).toBe(true);
    expect(isInSubtree(tree, 'b', 'b')).toBe(true);
    expect(isInSubtree(tree, 'a', 'b11')).toBe(false);
  });

  it('keeps only the top of each chosen branch, in tree order, the root only when asked', () => {
    const pick = (ids: string[], root: boolean) => topLevelSelection(tree, ids, root).map((n) => n.id);
    expect(pick(['b11', 'c', 'b', 'a1'], false)).toEqual(['a1', 'b', 'c']);
    expect(pick(['root', 'a'], false)).toEqual(['a']);
    expect(pick(['root', 'a'], true)).toEqual(['root']);
    expect([...subtreeIds(topLevelSelection(tree, ['b', 'c'], false))].sort()).toEqual(['b', 'b1', 'b11', 'c']);
  });

  it('writes branches as a tab-indented outline', () => {
    const branches = topLevelSelection(tree, ['b', 'c'], false);
    expect(outlineText(branches)).toBe('b\n\tb1\n\t\tb11\nc');
  });

  it('counts checkboxes over the descendants only', () => {
    const t = node('p', { checked: true }, [
      node('x', { checked: true }, [node('y', { checked: false })]),
      node('z', { checked: null }),
    ]);
    expect(countChecked(t)).toEqual({ total: 2, checked: 1 });
  });

  it.each([1, 2, 3])('keeps counts that match a fresh count of every node through random edits (seed %i)', (seed) => {
    const random = seededRandom(seed);
    const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)] as T;
    const checks = [true, false, null, undefined];
    let t = generatedTree({
      count: 60,
      seed,
      minKids: 1,
      kidSpread: 3,
      makeChild: (made, _p, _i, r) => node(`n${made}`, { checked: checks[Math.floor(r() * 4)] }),
    });
    const edits = [
      ...TREE_EDITS,
      {
        name: 'check',
        apply: (tree: MapNode, id: string) => updateNode(tree, id, (n) => void (n.checked = pick(checks))),
      },
    ];
    const trees = [t];
    for (let step = 0; step < 80; step += 1) {
      const ids = allNodes(t).map((n) => n.id);
      const edit = pick(edits);
      const next = edit.apply(t, pick(ids), pick(ids));
      t = random() < 0.15 ? pick(trees) : (next ?? t);
      trees.push(t);
      for (const n of allNodes(t)) expect(countCheckedKept(n), `step ${step}: ${edit.name}`).toEqual(countChecked(n));
    }
  });

  it('leaves out the descendants of collapsed nodes', () => {
    const t = node('root', {}, [node('a', { collapsed: true }, [node('a1')]), node('b')]);
    expect(visibleNodes(t).map((v) => [v.node.id, v.depth])).toEqual([
      ['root', 0],
      ['a', 1],
      ['b', 1],
    ]);
  });
});

describe('list cycles', () => {
  it.each([
    [null, 0],
    [0, 25],
    [75, 100],
    [100, null],
    [33, 0],
  ])('progress after %s is %s', (from, to) => {
    expect(nextInCycle(PROGRESS_CYCLE, from as never)).toBe(to);
  });

  it.each([
    [['Star'], 'Flag', ['Star', 'Flag']],
    [['Star', 'Flag'], 'Star', ['Flag']],
    [['Star', 'Flag'], null, []],
    [undefined, 'Star', ['Star']],
  ])('toggling %j with %s gives %j', (list, value, expected) => {
    expect(toggleInList(list as string[] | undefined, value as string | null)).toEqual(expected);
  });
});

describe('deepCopy', () => {
  const parsed = JSON.parse('{"__proto__": {"polluted": true}, "kept": 1}') as object;
  it.each([
    [
      'a node with its lists and records',
      node('a', { urls: [{ url: 'x.org', label: '' }], image: { thumb: 't', w: 1, h: 2 } }),
    ],
    ['undefined and functions left out of records', { a: undefined, b: () => 1, c: Symbol('s'), d: 1 }],
    ['undefined and functions as null in lists', [undefined, () => 1, 2]],
    ['numbers that are not finite as null, -0 as 0', { nan: Number.NaN, inf: Infinity, neg: -Infinity, zero: -0 }],
    ['toJSON honoured', { when: new Date(Date.UTC(2026, 11, 15, 9, 30)) }],
    ['a parsed "__proto__" key stays a plain key', parsed],
    ['a list with holes', Object.assign(new Array<number>(3), { 0: 1, 2: 3 })],
    ['plain values', 'text'],
  ])('%s, as a JSON round trip gives', (_name, value) => {
    const copy = deepCopy(value);
    expect(copy).toStrictEqual(JSON.parse(JSON.stringify(value)));
    expect(JSON.stringify(copy)).toBe(JSON.stringify(value));
    expect(Object.getPrototypeOf(copy ?? {})).toBe(Object.getPrototypeOf(JSON.parse(JSON.stringify(value)) ?? {}));
  });

  it('shares nothing with the tree it copies', () => {
    const tree = sampleTree();
    const copy = deepCopy(tree);
    expect(copy).toEqual(tree);
    const objects = (n: unknown, out = new Set<unknown>()): Set<unknown> => {
      if (n && typeof n === 'object') {
        out.add(n);
        for (const v of Object.values(n)) objects(v, out);
      }
      return out;
    };
    const original = objects(tree);
    for (const o of objects(copy)) expect(original.has(o)).toBe(false);
  });
});
