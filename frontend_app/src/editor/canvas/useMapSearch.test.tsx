import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { updateNode, type MapNode } from '../../map';
import { node } from './test/fixtures';
import { useMapSearch } from './useMapSearch';

const tree = () =>
  node('root', { text: 'Central Topic' }, [
    node('p', { text: 'Planning' }),
    node('b', { text: 'Business plan' }),
    node('x', { text: 'Other' }),
  ]);

describe('the editor search', () => {
  it('selects the first match, steps round, and runs again (selecting the first match) when the tree changes', () => {
    const select = vi.fn();
    const { result, rerender } = renderHook(({ t }: { t: MapNode }) => useMapSearch(t, select), {
      initialProps: { t: tree() },
    });
    act(() => result.current.setQuery('plan'));
    expect(result.current.state.matches).toEqual(['p', 'b']);
    expect([...result.current.hits]).toEqual(['p', 'b']);
    expect(select).toHaveBeenLastCalledWith('p');
    act(() => result.current.next());
    act(() => result.current.next());
    expect(select.mock.calls.map((c) => c[0])).toEqual(['p', 'b', 'p']);
    act(() => result.current.previous());
    expect(result.current.state.index).toBe(1);

    const edited = updateNode(tree(), 'x', (n) => void (n.text = 'Plan B'))!;
    rerender({ t: edited });
    expect(result.current.state).toMatchObject({ matches: ['p', 'b', 'x'], index: 0 });
    expect(select).toHaveBeenLastCalledWith('p');
  });

  it('clearing drops the query, the matches and the marks, and selects nothing more', () => {
    const select = vi.fn();
    const t = tree();
    const { result } = renderHook(() => useMapSearch(t, select));
    act(() => result.current.setQuery('plan'));
    act(() => result.current.clear());
    expect(result.current.state).toEqual({ query: '', matches: [], index: 0 });
    expect(result.current.hits.size).toBe(0);
    act(() => result.current.next());
    expect(select).toHaveBeenCalledTimes(1);
  });
});
