import { describe, expect, it } from 'vitest';
import { focusSetOf, toggleFocusMode } from './focusSet';
import { currentMatch, runSearch, stepSearch } from './search';
import { node } from './test/fixtures';

const tree = () =>
  node('root', { text: 'Central Topic' }, [
    node('p', { text: 'Planning' }, [node('x', { text: 'Budget' })]),
    node('f', { text: 'Folded', collapsed: true }, [node('bp', { text: 'Business PLAN' })]),
    node('e', { text: 'Explanation' }),
  ]);

describe('search', () => {
  it('finds plan in Planning and Business plan, in pre-order, folded branches included, ignoring case', () => {
    const s = runSearch(tree(), 'plan');
    expect(s.matches).toEqual(['p', 'bp', 'e']);
    expect(currentMatch(s)).toBe('p');
  });

  it('wraps round both ways', () => {
    let s = runSearch(tree(), 'plan');
    const seen: (string | null)[] = [];
    for (let i = 0; i < 3; i += 1) {
      s = stepSearch(s, 1);
      seen.push(currentMatch(s));
    }
    expect(seen).toEqual(['bp', 'e', 'p']);
    expect(currentMatch(stepSearch(s, -1))).toBe('e');
  });

  it.each(['', '   ', 'nothing like it'])('query %j gives no matches and stepping does nothing', (q) => {
    const s = runSearch(tree(), q);
    expect(s.matches).toEqual([]);
    expect(stepSearch(s, 1)).toBe(s);
    expect(currentMatch(s)).toBeNull();
  });
});

describe('branch focus', () => {
  it('is the anchor’s whole subtree while on, empty when off or when the anchor is gone', () => {
    expect([...focusSetOf(tree(), true, 'f')]).toEqual(['f', 'bp']);
    expect(focusSetOf(tree(), false, 'f').size).toBe(0);
    expect(focusSetOf(tree(), true, 'gone').size).toBe(0);
  });

  it('anchors at the selected node when switched on and keeps the anchor when switched off', () => {
    const on = toggleFocusMode({ focusMode: false, focusAnchorId: 'old' }, 'p');
    expect(on).toEqual({ focusMode: true, focusAnchorId: 'p' });
    expect(toggleFocusMode(on, 'x')).toEqual({ focusMode: false, focusAnchorId: 'p' });
  });
});
