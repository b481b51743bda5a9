import { renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  clearUnsaved,
  hasUnsavedWork,
  markUnsaved,
  settleUnsavedWork,
  useUnsavedWork,
  whenNoUnsavedWork,
} from './unsavedWork';

afterEach(() => {
  for (const key of ['a', 'b', 'page']) clearUnsaved(key);
});

describe('unsaved work registry', () => {
  it('runs deferred work once, when the last mark clears', () => {
    const work = vi.fn();
    markUnsaved('a');
    markUnsaved('b');
    markUnsaved('a');
    whenNoUnsavedWork(work);
    clearUnsaved('a');
    expect(work).not.toHaveBeenCalled();
    expect(hasUnsavedWork()).toBe(true);
    clearUnsaved('b');
    expect(work).toHaveBeenCalledOnce();
    markUnsaved('a');
    clearUnsaved('a');
    expect(work).toHaveBeenCalledOnce();
  });

  it('runs at once when nothing is unsaved, and not at all once cancelled', () => {
    const now = vi.fn();
    whenNoUnsavedWork(now);
    expect(now).toHaveBeenCalledOnce();
    const later = vi.fn();
    markUnsaved('a');
    whenNoUnsavedWork(later)();
    clearUnsaved('a');
    expect(later).not.toHaveBeenCalled();
  });

  it('clearing a key that was never marked does not run deferred work early', () => {
    const work = vi.fn();
    markUnsaved('a');
    whenNoUnsavedWork(work);
    clearUnsaved('never-marked');
    expect(work).not.toHaveBeenCalled();
  });

  it('useUnsavedWork follows the flag and clears on unmount', () => {
    const view = renderHook(({ dirty }) => useUnsavedWork('page', dirty), { initialProps: { dirty: false } });
    expect(hasUnsavedWork()).toBe(false);
    view.rerender({ dirty: true });
    expect(hasUnsavedWork()).toBe(true);
    view.rerender({ dirty: false });
    expect(hasUnsavedWork()).toBe(false);
    view.rerender({ dirty: true });
    view.unmount();
    expect(hasUnsavedWork()).toBe(false);
  });

  it('settling before sign-out uses the handlers of the latest render, and parks what was not saved', async () => {
    const first = { save: vi.fn(async () => true), park: vi.fn(async () => {}) };
    const latest = { save: vi.fn(async () => false), park: vi.fn(async () => {}) };
    const view = renderHook(({ handlers }) => useUnsavedWork('page', true, handlers), {
      initialProps: { handlers: first },
    });
    view.rerender({ handlers: latest });
    await settleUnsavedWork(1000);
    expect(first.save).not.toHaveBeenCalled();
    expect(latest.save).toHaveBeenCalledOnce();
    expect(latest.park).toHaveBeenCalledOnce();
    view.unmount();
  });
});
