import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AutosaveMode } from '../../shell';
import { SaveScheduler } from './SaveScheduler';

/**
 * A page's view of the scheduler: each edit makes a new document and a new
 * revision; a save writes the newest document and ends when the test says
 * (or at once with `instant`), stored or failed as `fail` says then.
 */
function page(mode: AutosaveMode, changeDelayMs: number, opts: { instant?: boolean } = {}) {
  const work = { doc: 'opened', revision: 0 };
  const started: { doc: string; at: number }[] = [];
  const gates: ((stored: boolean) => void)[] = [];
  let fail = false;
  const states: string[] = [];
  const scheduler: SaveScheduler = new SaveScheduler({
    revision: () => work.revision,
    changeDelayMs,
    mode,
    save: () => {
      started.push({ doc: work.doc, at: Date.now() });
      if (opts.instant) return Promise.resolve(!fail);
      return new Promise<boolean>((resolve) => gates.push(resolve));
    },
    onState: () => states.push(`${scheduler.unsaved ? 'unsaved' : 'clean'}/${scheduler.saving ? 'saving' : 'idle'}`),
  });
  return {
    scheduler,
    started,
    states,
    saved: () => started.map((s) => s.doc),
    times: () => started.map((s) => s.at),
    edit(doc = `d${work.revision + 1}`) {
      work.doc = doc;
      work.revision += 1;
      scheduler.changed();
    },
    /** Ends the oldest save still running. */
    async finish(stored = true) {
      gates.shift()!(stored);
      await vi.advanceTimersByTimeAsync(0);
    },
    failSaves(on: boolean) {
      fail = on;
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => vi.useRealTimers());

describe('when a vault page saves by itself', () => {
  it.each([
    ['a map', 1000],
    ['a board', 2000],
  ])('"change" on %s: a burst of edits gives one save, the delay after the last one', async (_page, delay) => {
    const p = page('change', delay, { instant: true });
    p.edit();
    await vi.advanceTimersByTimeAsync(600);
    p.edit();
    await vi.advanceTimersByTimeAsync(delay - 1);
    expect(p.saved()).toEqual([]);
    expect(p.scheduler.unsaved).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(p.saved()).toEqual(['d2']);
    expect(p.times()).toEqual([600 + delay]);
    expect(p.scheduler.unsaved).toBe(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(p.saved()).toHaveLength(1);
  });

  it.each([
    ['30s', 30_000],
    ['5m', 300_000],
  ] as const)('"%s": saves within the interval of the first change while editing goes on', async (mode, ms) => {
    const p = page(mode, 2000, { instant: true });
    await vi.advanceTimersByTimeAsync(ms * 3);
    expect(p.saved()).toEqual([]); // nothing unsaved, nothing saved
    p.edit();
    // An edit every second for longer than the interval.
    for (let t = 1000; t < ms * 1.5; t += 1000) {
      await vi.advanceTimersByTimeAsync(1000);
      if (p.started.length === 0) p.edit();
    }
    expect(p.times()).toEqual([ms * 3 + ms]);
    p.edit();
    await vi.advanceTimersByTimeAsync(ms);
    expect(p.saved()).toHaveLength(2);
  });

  it('"never": nothing by itself however long changes wait; a request still saves', async () => {
    const p = page('never', 2000, { instant: true });
    p.edit();
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(p.saved()).toEqual([]);
    expect(p.scheduler.unsaved).toBe(true);
    expect(await p.scheduler.saveNow()).toBe(true);
    expect(p.saved()).toEqual(['d1']);
  });

  it('"change": retries a failed save, waiting longer each time; a new change waits the usual time', async () => {
    const p = page('change', 1000, { instant: true });
    p.failSaves(true);
    p.edit();
    await vi.advanceTimersByTimeAsync(1000);
    await vi.advanceTimersByTimeAsync(1999);
    expect(p.saved()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(p.saved()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(4000);
    expect(p.times()).toEqual([1000, 3000, 7000]);
    expect(p.scheduler.failures).toBe(3);
    // The user edits again: the usual second, not the long wait.
    p.failSaves(false);
    p.edit('fixed');
    await vi.advanceTimersByTimeAsync(1000);
    expect(p.saved().at(-1)).toBe('fixed');
    expect(p.scheduler.unsaved).toBe(false);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(p.saved()).toHaveLength(4);
  });

  it('"30s": retries a failed save at the interval', async () => {
    const p = page('30s', 2000, { instant: true });
    p.failSaves(true);
    p.edit();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(p.times()).toEqual([30_000, 60_000]);
  });

  it('a mode change restarts the wait; "never" and stop() end it', async () => {
    const p = page('5m', 1000, { instant: true });
    p.edit();
    await vi.advanceTimersByTimeAsync(10_000);
    p.scheduler.setMode('30s');
    p.failSaves(true);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(p.times()).toEqual([40_000]);
    p.scheduler.setMode('never');
    await vi.advanceTimersByTimeAsync(600_000);
    p.scheduler.setMode('change');
    p.scheduler.stop();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(p.saved()).toHaveLength(1);
    // Mounted again (React does so in development): the wait resumes.
    p.scheduler.start();
    await vi.advanceTimersByTimeAsync(2000);
    expect(p.saved()).toHaveLength(2);
  });

  it.each([
    ['"change" with its wait still running', 'change', ['d1'], false],
    ['"30s" before its first tick', '30s', ['d1'], false],
    ['"never"', 'never', [], true],
  ] as const)('leaving the page: %s', async (_case, mode, saved, stillUnsaved) => {
    const p = page(mode, 2000, { instant: true });
    p.edit();
    p.scheduler.leave();
    await vi.advanceTimersByTimeAsync(0);
    expect(p.saved()).toEqual(saved);
    expect(p.scheduler.unsaved).toBe(stillUnsaved);
    // Nothing starts afterwards, whatever the timers do.
    p.edit();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(p.saved()).toEqual(saved);
  });

  it('leaving during a save with newer work: that save ends, then the newest work is stored once', async () => {
    const p = page('change', 2000);
    p.edit('a');
    void p.scheduler.saveNow();
    p.edit('b');
    p.scheduler.leave();
    await p.finish();
    expect(p.saved()).toEqual(['a', 'b']);
    await p.finish();
    expect(p.scheduler.unsaved).toBe(false);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(p.saved()).toEqual(['a', 'b']);
  });

  it('a title not yet stored counts as unsaved and is saved like a change', async () => {
    const p = page('change', 1000, { instant: true });
    p.scheduler.setOtherPending(true);
    expect(p.scheduler.unsaved).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(p.saved()).toEqual(['opened']);
    // The page clears it once the stored title matches.
    p.scheduler.setOtherPending(false);
    expect(p.scheduler.unsaved).toBe(false);
  });
});

describe('saving on request and one save at a time', () => {
  it('saves at once on request, and does nothing with nothing to save', async () => {
    const p = page('change', 2000, { instant: true });
    expect(await p.scheduler.saveNow()).toBe(true);
    p.edit();
    expect(await p.scheduler.saveNow()).toBe(true);
    expect(p.saved()).toEqual(['d1']);
    await vi.advanceTimersByTimeAsync(5000);
    expect(p.saved()).toEqual(['d1']);
  });

  it('keeps a change made during a save and stores it with the next one', async () => {
    const p = page('change', 2000);
    p.edit('a');
    await vi.advanceTimersByTimeAsync(2000);
    expect(p.saved()).toEqual(['a']);
    p.edit('b');
    await p.finish();
    // The running save ended, but "b" is newer: still unsaved.
    expect(p.scheduler.unsaved).toBe(true);
    await vi.advanceTimersByTimeAsync(2000);
    expect(p.saved()).toEqual(['a', 'b']);
    await p.finish();
    expect(p.scheduler.unsaved).toBe(false);
  });

  it('a save that falls due during another waits for it, then writes the newest work', async () => {
    const p = page('change', 2000);
    p.edit('a');
    void p.scheduler.saveNow();
    p.edit('b');
    p.edit('c');
    const second = p.scheduler.saveNow();
    await vi.advanceTimersByTimeAsync(2000); // the timer falls due too
    expect(p.saved()).toEqual(['a']);
    await p.finish();
    expect(p.saved()).toEqual(['a', 'c']);
    await p.finish();
    expect(await second).toBe(true);
    expect(p.scheduler.unsaved).toBe(false);
  });

  it('tells its state on every step, once per step', async () => {
    const p = page('change', 2000);
    p.edit();
    p.edit();
    await vi.advanceTimersByTimeAsync(2000);
    await p.finish();
    expect(p.states).toEqual(['unsaved/idle', 'unsaved/saving', 'clean/idle']);
  });

  it('an older version loaded is written on request only, and counts as no unsaved change', async () => {
    const p = page('change', 2000, { instant: true });
    p.edit('older');
    p.scheduler.markOpened(false);
    expect([p.scheduler.unsaved, p.scheduler.needsSave]).toEqual([false, true]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(p.saved()).toEqual([]);
    expect(await p.scheduler.saveNow()).toBe(true);
    expect(p.saved()).toEqual(['older']);
    expect(p.scheduler.needsSave).toBe(false);
    // The stored version loaded again: nothing to write.
    p.edit('latest');
    p.scheduler.markOpened(true);
    expect(p.scheduler.needsSave).toBe(false);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(p.saved()).toEqual(['older']);
  });
});
