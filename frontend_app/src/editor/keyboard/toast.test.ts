import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearToast, showToast, splitToast, useToastStore } from './toast';

describe('showToast', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    clearToast();
    vi.useRealTimers();
  });

  const shown = () => useToastStore.getState().text;

  it('hides after 1600 ms unless asked longer', () => {
    showToast('Undo');
    vi.advanceTimersByTime(1599);
    expect(shown()).toBe('Undo');
    vi.advanceTimersByTime(1);
    expect(shown()).toBeNull();

    showToast('Saved — /home/me/map.mm', 4000);
    vi.advanceTimersByTime(3999);
    expect(shown()).toBe('Saved — /home/me/map.mm');
    vi.advanceTimersByTime(1);
    expect(shown()).toBeNull();
  });

  it('a newer toast replaces the shown one and restarts the clock; the old timer hides nothing', () => {
    showToast('F5 — Focus on');
    vi.advanceTimersByTime(1000);
    showToast('F5 — Focus off');
    expect(shown()).toBe('F5 — Focus off');
    // The first toast's hide would have come at 1600.
    vi.advanceTimersByTime(1000);
    expect(shown()).toBe('F5 — Focus off');
    vi.advanceTimersByTime(600);
    expect(shown()).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('clearToast drops the toast and its timer', () => {
    showToast('Redo');
    clearToast();
    expect(shown()).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('splitToast', () => {
  it.each([
    ['Tab — Add child', 'Tab', 'Add child'],
    ['Saved — /tmp/a — b.mm', 'Saved', '/tmp/a'],
    ['Undo', 'Undo', null],
    ['Notes saved', 'Notes saved', null],
  ])('%s', (text, key, description) => {
    expect(splitToast(text)).toEqual({ key, description });
  });
});
