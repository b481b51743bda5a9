import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NoteHoverTimer } from './NoteHoverTimer';

describe('note hover card timing', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function timer() {
    const shown: (string | null)[] = [];
    return { t: new NoteHoverTimer((id) => shown.push(id)), shown };
  }

  it('shows only for a non-blank note and hides 140 ms after leaving the node', () => {
    const { t, shown } = timer();
    t.enterNode('blank', '  \n');
    expect(shown).toEqual([]);
    t.enterNode('n', 'A note');
    t.leaveNode();
    vi.advanceTimersByTime(139);
    expect(shown).toEqual(['n']);
    vi.advanceTimersByTime(1);
    expect(shown).toEqual(['n', null]);
  });

  it('stays while the pointer reaches the card in time, and hides at once when it leaves the card', () => {
    const { t, shown } = timer();
    t.enterNode('n', 'A note');
    t.leaveNode();
    vi.advanceTimersByTime(100);
    t.enterCard();
    vi.advanceTimersByTime(1000);
    expect(shown).toEqual(['n']);
    t.leaveCard();
    expect(shown).toEqual(['n', null]);
  });

  it('moving to another noted node switches the card without hiding it', () => {
    const { t, shown } = timer();
    t.enterNode('n', 'A note');
    t.leaveNode();
    t.enterNode('m', 'Other');
    vi.advanceTimersByTime(1000);
    expect(shown).toEqual(['n', 'm']);
  });
});
