import { useEffect } from 'react';
import { useLatest } from '../shared';

/**
 * Pages register edits that are not yet saved, so that automatic reloads wait
 * instead of throwing them away, and the automatic sign-out can have them
 * stored or kept first.
 */
const pending = new Set<string>();
const clearedListeners = new Set<() => void>();

/** What a page can do with its unsaved change before the session ends. */
export interface UnsavedWorkHandlers {
  /** Stores the change the usual way; answers whether it was stored. */
  save: () => Promise<boolean>;
  /** Keeps the change sealed on this device, to be sent after the next sign-in. */
  park: () => Promise<void>;
}

const handlersOf = new Map<string, UnsavedWorkHandlers>();

export function markUnsaved(key: string, handlers?: UnsavedWorkHandlers): void {
  pending.add(key);
  if (handlers) handlersOf.set(key, handlers);
}

export function clearUnsaved(key: string): void {
  handlersOf.delete(key);
  if (!pending.delete(key) || pending.size > 0) return;
  for (const listener of [...clearedListeners]) {
    clearedListeners.delete(listener);
    try {
      listener();
    } catch (error) {
      console.error('Cobaltnest: deferred work failed', error);
    }
  }
}

export function hasUnsavedWork(): boolean {
  return pending.size > 0;
}

/** Runs `work` now when nothing is unsaved, else once the last mark clears. Answers a cancel. */
export function whenNoUnsavedWork(work: () => void): () => void {
  if (pending.size === 0) {
    work();
    return () => {};
  }
  const listener = () => work();
  clearedListeners.add(listener);
  return () => {
    clearedListeners.delete(listener);
  };
}

const LATE = Symbol('late');

/** `work`, or LATE once `ms` have passed; a late result is no longer waited for. */
function within<T>(work: () => Promise<T>, ms: number): Promise<T | typeof LATE> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => resolve(LATE), ms);
    let started: Promise<T>;
    try {
      started = work();
    } catch (error) {
      started = Promise.reject(error);
    }
    started.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

/**
 * Before the session ends: each unsaved change is saved, or, when its save
 * fails or does not finish within `graceMs`, parked; a park gets as long
 * again. Resolves once every change is stored, kept or given up on, so the
 * caller can sign out in bounded time. A mark without handlers cannot be kept.
 */
export async function settleUnsavedWork(graceMs: number): Promise<void> {
  const marked = [...pending].map((key) => handlersOf.get(key));
  await Promise.all(
    marked.map(async (handlers) => {
      if (!handlers) return;
      const saved = await within(handlers.save, graceMs).catch(() => false);
      if (saved === true) return;
      try {
        if ((await within(handlers.park, graceMs)) === LATE) throw new Error('keeping the change took too long');
      } catch (error) {
        console.error('Cobaltnest: an unsaved change could not be kept before sign-out', error);
      }
    }),
  );
}

/**
 * Keeps the mark `key` while `unsaved` is true and drops it on unmount. The
 * handlers, when given, are read at the moment they are needed.
 */
export function useUnsavedWork(key: string, unsaved: boolean, handlers?: UnsavedWorkHandlers): void {
  const latest = useLatest(handlers);
  const hasHandlers = handlers !== undefined;
  useEffect(() => {
    if (!unsaved) return;
    markUnsaved(
      key,
      hasHandlers
        ? {
            save: () => latest.current?.save() ?? Promise.resolve(false),
            park: () => latest.current?.park() ?? Promise.resolve(),
          }
        : undefined,
    );
    return () => clearUnsaved(key);
  }, [key, unsaved, hasHandlers, latest]);
}
