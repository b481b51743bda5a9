import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AutosaveScheduler, type AutosaveState } from './autosaveScheduler';

/** An editor's view of the scheduler: edits bump the revision, saves flip `saving`. */
function harness(mode: AutosaveState['mode']) {
  const saves: number[] = [];
  let state: AutosaveState = { mode, pending: false, saving: false, revision: 0 };
  const scheduler = new AutosaveScheduler(() => {
    if (!state.pending || state.saving) return;
    saves.push(Date.now());
    set({ saving: true });
  });
  const set = (fields: Partial<AutosaveState>) => {
    state = { ...state, ...fields };
    scheduler.update(state);
  };
  return {
    saves,
    edit: () => set({ pending: true, revision: state.revision + 1 }),
    finishSave: (ok = true) =>
      set({ saving: false, pending: ok ? false : true, failures: ok ? 0 : (state.failures ?? 0) + 1 }),
    set,
    scheduler,
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => vi.useRealTimers());

describe('AutosaveScheduler', () => {
  it('"change": two edits 600 ms apart give one save 1000 ms after the second', () => {
    const h = harness('change');
    h.edit();
    vi.advanceTimersByTime(600);
    h.edit();
    vi.advanceTimersByTime(999);
    expect(h.saves).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(h.saves).toEqual([1600]);
    h.finishSave();
    vi.advanceTimersByTime(10_000);
    expect(h.saves).toHaveLength(1);
  });

  it.each([
    ['30s', 30_000],
    ['5m', 300_000],
  ] as const)('"%s": saves within the interval of the first change while editing goes on', (mode, ms) => {
    const h = harness(mode);
    vi.advanceTimersByTime(ms * 3);
    expect(h.saves).toEqual([]); // nothing pending, nothing saved
    const firstChange = Date.now();
    h.edit();
    // An edit every second for longer than the interval.
    for (let t = 1000; t < ms * 1.5; t += 1000) {
      vi.advanceTimersByTime(1000);
      if (h.saves.length === 0) h.edit();
    }
    expect(h.saves).toEqual([firstChange + ms]);
    h.finishSave();
    h.edit();
    vi.advanceTimersByTime(ms);
    expect(h.saves).toHaveLength(2);
  });

  it('"never": no save however long changes wait', () => {
    const h = harness('never');
    h.edit();
    vi.advanceTimersByTime(3_600_000);
    expect(h.saves).toEqual([]);
  });

  it('retries a failed save, waiting longer each time in "change" mode', () => {
    const h = harness('change');
    h.edit();
    vi.advanceTimersByTime(1000);
    h.finishSave(false);
    vi.advanceTimersByTime(1999);
    expect(h.saves).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(h.saves).toHaveLength(2);
    h.finishSave(false);
    vi.advanceTimersByTime(4000);
    expect(h.saves).toHaveLength(3);
    h.finishSave(true);
    vi.advanceTimersByTime(60_000);
    expect(h.saves).toHaveLength(3);
  });

  it('retries a failed save at the interval in "30s" mode', () => {
    const h = harness('30s');
    h.edit();
    vi.advanceTimersByTime(30_000);
    h.finishSave(false);
    vi.advanceTimersByTime(30_000);
    expect(h.saves).toEqual([30_000, 60_000]);
  });

  it('a mode change restarts the wait; switching to "never" or disposing stops it', () => {
    const h = harness('5m');
    h.edit();
    vi.advanceTimersByTime(10_000);
    h.set({ mode: '30s' });
    vi.advanceTimersByTime(30_000);
    expect(h.saves).toEqual([40_000]);
    h.finishSave(false);
    h.set({ mode: 'never' });
    vi.advanceTimersByTime(600_000);
    h.set({ mode: 'change' });
    h.scheduler.dispose();
    vi.advanceTimersByTime(600_000);
    expect(h.saves).toHaveLength(1);
  });
});
