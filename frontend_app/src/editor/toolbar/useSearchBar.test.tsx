import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MapNode } from '../../map';
import { node } from '../../map/test/fixtures';
import { useSearchBar } from './useSearchBar';

afterEach(() => vi.useRealTimers());

const tree = node('root', { text: 'Launch' }, [
  node('p', { text: 'Planning' }),
  node('b', { text: 'Business plan' }),
  node('x', { text: 'Budget' }),
]);

describe('useSearchBar', () => {
  it('typing selects the first match; next and previous wrap and select theirs', () => {
    const select = vi.fn();
    const { result } = renderHook(() => useSearchBar(tree, select));
    act(() => result.current.setQuery('plan'));
    expect(result.current.search.matches).toEqual(['p', 'b']);
    expect(select).toHaveBeenLastCalledWith('p');
    act(() => result.current.previous());
    expect(result.current.search.index).toBe(1);
    expect(select).toHaveBeenLastCalledWith('b');
    act(() => result.current.next());
    expect(select).toHaveBeenLastCalledWith('p');
  });

  it('an edit during a search runs it again and selects its first match', () => {
    const select = vi.fn();
    const { result, rerender } = renderHook(({ t }: { t: MapNode }) => useSearchBar(t, select), {
      initialProps: { t: tree },
    });
    act(() => result.current.setQuery('bu'));
    act(() => result.current.next());
    expect(select).toHaveBeenLastCalledWith('x');
    const edited = { ...tree, children: [node('n', { text: 'Bus stop' }), ...tree.children] };
    rerender({ t: edited });
    expect(result.current.search.matches).toEqual(['n', 'b', 'x']);
    expect(select).toHaveBeenLastCalledWith('n');
  });

  it('opening focuses the field 50 ms later; the editor’s Escape keeps the query, the bar’s close clears it', () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useSearchBar(tree, () => {}));
    const field = document.createElement('input');
    document.body.append(field);
    result.current.fieldRef.current = field;
    act(() => result.current.openBar());
    expect(result.current.open).toBe(true);
    vi.advanceTimersByTime(49);
    expect(document.activeElement).not.toBe(field);
    vi.advanceTimersByTime(1);
    expect(document.activeElement).toBe(field);
    act(() => result.current.setQuery('plan'));
    act(() => result.current.hide());
    expect([result.current.open, result.current.search.query, result.current.hits.size]).toEqual([false, 'plan', 2]);
    act(() => result.current.close());
    expect([result.current.search.query, result.current.hits.size]).toEqual(['', 0]);
    field.remove();
  });

  it('after the close nothing is selected by stepping', () => {
    const select = vi.fn();
    const { result } = renderHook(() => useSearchBar(tree, select));
    act(() => result.current.setQuery('plan'));
    act(() => result.current.close());
    act(() => result.current.next());
    expect(select).toHaveBeenCalledTimes(1);
  });
});
