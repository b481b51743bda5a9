import { LEGACY_PREVIEW_CACHE_PREFIX } from './storageKeys';

/**
 * Access to the page's local storage that never throws: some browsers refuse
 * it (private windows, disabled site data), and the app must keep working.
 */
export function usableLocalStorage(): Storage | null {
  try {
    const storage = globalThis.localStorage;
    if (!storage) return null;
    const probe = '__cbn_probe__';
    storage.setItem(probe, probe);
    storage.removeItem(probe);
    return storage;
  } catch {
    return null;
  }
}

export function readLocalItem(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Old preview-cache entries of earlier versions: dropped at every start. */
export function removeLegacyPreviewCacheKeys(): void {
  try {
    const storage = globalThis.localStorage;
    if (!storage) return;
    const doomed: string[] = [];
    for (let i = 0; i < storage.length; i += 1) {
      const key = storage.key(i);
      if (key?.startsWith(LEGACY_PREVIEW_CACHE_PREFIX)) doomed.push(key);
    }
    for (const key of doomed) {
      try {
        storage.removeItem(key);
      } catch {
        // one stubborn key must not keep the others
      }
    }
  } catch {
    // storage unusable: nothing to clean
  }
}
