import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useThemeStore } from '../../shell';
import { newBoardDocument, type BoardDocument } from '../boardDocument';
import { SAVE_DELAY_MS } from './messages';
import { useBoardSave } from './useBoardSave';

beforeEach(() => {
  vi.useFakeTimers();
  useThemeStore.setState({ autosaveMode: 'change' });
});
afterEach(() => vi.useRealTimers());

/** The board as the view reports it after a change: a fresh object every time, as `boardDocumentOf` makes it. */
const report = (doc: BoardDocument): BoardDocument => structuredClone(doc);
const moved = (doc: BoardDocument, x: number): BoardDocument => ({
  ...doc,
  cards: doc.cards.map((c, i) => (i === 0 ? { ...c, x } : c)),
});

function mountSave() {
  const written: BoardDocument[] = [];
  const hook = renderHook(() =>
    useBoardSave(
      async (doc) => {
        written.push(doc);
      },
      () => {},
    ),
  );
  const wait = () =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 3);
    });
  return { hook, written, wait };
}

describe('board saves', () => {
  it('write no version of the board the vault already holds (a card pressed in place is reported as a change)', async () => {
    const { hook, written, wait } = mountSave();
    const opened = newBoardDocument('Plan');
    act(() => hook.result.current.opened(opened, true));
    act(() => hook.result.current.change(report(opened)));
    expect(hook.result.current.unsaved).toBe(true);
    await wait();
    expect(written).toEqual([]);
    expect(hook.result.current.unsaved).toBe(false);

    // A real move is stored; pressing the card where it now lies again writes nothing.
    act(() => hook.result.current.change(moved(opened, 300)));
    await wait();
    act(() => hook.result.current.change(report(moved(opened, 300))));
    await wait();
    expect(written.map((d) => d.cards[0]!.x)).toEqual([300]);
    // Moved back where it was opened: that is a change against what is stored now.
    act(() => hook.result.current.change(report(opened)));
    await wait();
    expect(written.map((d) => d.cards[0]!.x)).toEqual([300, opened.cards[0]!.x]);
  });

  it('an older version loaded is written on request even unchanged', async () => {
    const { hook, written } = mountSave();
    const older = newBoardDocument('Plan');
    act(() => hook.result.current.opened(older, false));
    await act(async () => {
      expect(await hook.result.current.saveNow()).toBe(true);
    });
    expect(written).toEqual([older]);
  });
});
