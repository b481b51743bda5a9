import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { registerTap } from './doubleTap';
import { LongPress } from './longPress';

describe('long press', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('lifts after 450 ms from the last position within tolerance', () => {
    const fired = vi.fn();
    const press = new LongPress(fired);
    press.start('n', 100, 100);
    expect(press.move(106, 107)).toBe('within'); // 9.2 px
    vi.advanceTimersByTime(449);
    expect(fired).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(fired).toHaveBeenCalledWith({ nodeId: 'n', startX: 100, startY: 100, x: 106, y: 107 });
    expect(press.pending).toBe(false);
  });

  it.each([
    { name: 'a move of 9 px still lifts', to: [109, 100], lifts: true },
    { name: 'a move of 10 px turns into a pan', to: [100, 110], lifts: false },
    { name: 'a diagonal of 10 px turns into a pan', to: [106, 108], lifts: false },
  ])('$name', ({ to, lifts }) => {
    const fired = vi.fn();
    const press = new LongPress(fired);
    press.start('n', 100, 100);
    expect(press.move(to[0]!, to[1]!)).toBe(lifts ? 'within' : 'cancelled');
    vi.advanceTimersByTime(1000);
    expect(fired).toHaveBeenCalledTimes(lifts ? 1 : 0);
  });

  it('a wander away is final: coming back does not revive it', () => {
    const fired = vi.fn();
    const press = new LongPress(fired);
    press.start('n', 0, 0);
    press.move(0, 20);
    expect(press.move(0, 0)).toBe('none');
    vi.advanceTimersByTime(1000);
    expect(fired).not.toHaveBeenCalled();
  });

  it('a new press replaces the pending one, and cancel stops it', () => {
    const fired = vi.fn();
    const press = new LongPress(fired);
    press.start('a', 0, 0);
    vi.advanceTimersByTime(300);
    press.start('b', 5, 5);
    vi.advanceTimersByTime(300);
    expect(fired).not.toHaveBeenCalled();
    vi.advanceTimersByTime(150);
    expect(fired).toHaveBeenCalledTimes(1);
    expect(fired.mock.calls[0]![0].nodeId).toBe('b');
    press.start('c', 0, 0);
    press.cancel();
    vi.advanceTimersByTime(1000);
    expect(fired).toHaveBeenCalledTimes(1);
  });
});

describe('double tap', () => {
  it.each([
    {
      name: 'same node within 320 ms',
      taps: [
        ['n', 0],
        ['n', 320],
      ],
      double: [false, true],
    },
    {
      name: 'same node too late',
      taps: [
        ['n', 0],
        ['n', 321],
      ],
      double: [false, false],
    },
    {
      name: 'another node in between',
      taps: [
        ['n', 0],
        ['m', 100],
        ['n', 200],
      ],
      double: [false, false, false],
    },
    {
      name: 'a third quick tap starts over',
      taps: [
        ['n', 0],
        ['n', 100],
        ['n', 200],
      ],
      double: [false, true, false],
    },
  ] as const)('$name', ({ taps, double }) => {
    let memory = null;
    const seen: boolean[] = [];
    for (const [id, time] of taps) {
      const r = registerTap(memory, id, time);
      memory = r.memory;
      seen.push(r.double);
    }
    expect(seen).toEqual(double);
  });
});
