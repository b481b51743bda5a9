import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BoardSaveQueue } from './BoardSaveQueue';

/** A save that ends only when the test says so. */
function gatedSaves() {
  const started: string[] = [];
  const gates: { resolve: () => void; reject: (e: unknown) => void }[] = [];
  const save = (doc: string) =>
    new Promise<void>((resolve, reject) => {
      started.push(doc);
      gates.push({ resolve, reject });
    });
  return { started, gates, save };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('when the board page saves', () => {
  it('writes 2000 ms after the last change, once for a burst of changes', async () => {
    const saves: string[] = [];
    const queue = new BoardSaveQueue<string>(async (d) => void saves.push(d));
    queue.change('a');
    await vi.advanceTimersByTimeAsync(1500);
    queue.change('b');
    await vi.advanceTimersByTimeAsync(1999);
    expect(saves).toEqual([]);
    expect(queue.dirty).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves).toEqual(['b']);
    expect(queue.dirty).toBe(false);
  });

  it('saves at once on demand, and does nothing with nothing pending', async () => {
    const saves: string[] = [];
    const queue = new BoardSaveQueue<string>(async (d) => void saves.push(d));
    expect(await queue.saveNow()).toBe(true);
    queue.change('a');
    expect(await queue.saveNow()).toBe(true);
    expect(saves).toEqual(['a']);
    await vi.advanceTimersByTimeAsync(5000);
    expect(saves).toEqual(['a']);
  });

  it('keeps a change made during a save and stores it with the next one', async () => {
    const { started, gates, save } = gatedSaves();
    const queue = new BoardSaveQueue<string>(save);
    queue.change('a');
    await vi.advanceTimersByTimeAsync(2000);
    expect(started).toEqual(['a']);
    queue.change('b');
    gates[0]!.resolve();
    await vi.advanceTimersByTimeAsync(0);
    // The running save ended, but "b" is newer: still pending.
    expect(queue.dirty).toBe(true);
    await vi.advanceTimersByTimeAsync(2000);
    expect(started).toEqual(['a', 'b']);
    gates[1]!.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(queue.dirty).toBe(false);
  });

  it('runs one save at a time: one that falls due meanwhile waits, then writes the newest document', async () => {
    const { started, gates, save } = gatedSaves();
    const queue = new BoardSaveQueue<string>(save);
    queue.change('a');
    void queue.saveNow();
    queue.change('b');
    queue.change('c');
    const second = queue.saveNow();
    await vi.advanceTimersByTimeAsync(2000);
    expect(started).toEqual(['a']);
    gates[0]!.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(started).toEqual(['a', 'c']);
    gates[1]!.resolve();
    expect(await second).toBe(true);
    expect(queue.dirty).toBe(false);
  });

  it('keeps the document pending after a failure and tries again on the next change', async () => {
    const failures: unknown[] = [];
    let fail = true;
    const saves: string[] = [];
    const queue = new BoardSaveQueue<string>(
      async (d) => {
        if (fail) throw new Error('Save failed');
        saves.push(d);
      },
      { onFailed: (e) => failures.push(e) },
    );
    queue.change('a');
    await vi.advanceTimersByTimeAsync(2000);
    expect(failures).toHaveLength(1);
    expect(queue.dirty).toBe(true);
    expect(queue.pendingDocument).toBe('a');
    fail = false;
    queue.change('a2');
    await vi.advanceTimersByTimeAsync(2000);
    expect(saves).toEqual(['a2']);
    expect(queue.dirty).toBe(false);
  });

  it('reports its state on every step', async () => {
    const states: string[] = [];
    const { gates, save } = gatedSaves();
    const queue = new BoardSaveQueue<string>(save, {
      onState: (s) => states.push(`${s.dirty ? 'dirty' : 'clean'}/${s.saving ? 'saving' : 'idle'}`),
    });
    queue.change('a');
    await vi.advanceTimersByTimeAsync(2000);
    gates[0]!.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(states).toEqual(['dirty/idle', 'dirty/saving', 'clean/idle']);
  });

  it('holds a document without a timer, and forgets it on request', async () => {
    const saves: string[] = [];
    const queue = new BoardSaveQueue<string>(async (d) => void saves.push(d));
    queue.hold('older');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(saves).toEqual([]);
    expect(queue.dirty).toBe(true);
    queue.forget();
    expect(queue.dirty).toBe(false);
  });
});
