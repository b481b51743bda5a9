import { useEffect } from 'react';

/**
 * Pages register edits that are not yet saved, so that automatic reloads and
 * the automatic sign-out wait instead of throwing them away.
 */
const pending = new Set<string>();
const clearedListeners = new Set<() => void>();

export function markUnsaved(key: string): void {
  pending.add(key);
}

export function clearUnsaved(key: string): void {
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

/** Keeps the mark `key` while `unsaved` is true and drops it on unmount. */
export function useUnsavedWork(key: string, unsaved: boolean): void {
  useEffect(() => {
    if (!unsaved) return;
    markUnsaved(key);
    return () => clearUnsaved(key);
  }, [key, unsaved]);
}
