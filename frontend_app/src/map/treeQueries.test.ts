import { describe, expect, it } from 'vitest';
import { nextInCycle, toggleInList } from './listCycles';
import { PROGRESS_CYCLE } from './commands';
import { deepFreeze, node, sampleTree } from './test/fixtures';
import {
  countChecked,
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
