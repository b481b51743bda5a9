import { PRELOAD_RELOAD_FLAG } from './storageKeys';
import { hasUnsavedWork } from './unsavedWork';
import { reloadWhenSafe } from './reloadWhenSafe';

export const PRELOAD_RELOAD_WINDOW_MS = 15_000;

function session(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

/**
 * A lazily loaded module that fails to load (often: a new version replaced
 * the old chunks) reloads the page, at most once per 15 seconds.
 */
export function installPreloadErrorReload(reload?: () => void): () => void {
  const onPreloadError = (event: Event) => {
    // Without the session flag the once-per-window rule cannot hold: no reload.
    const storage = session();
    if (!storage) return;
    try {
      if (storage.getItem(PRELOAD_RELOAD_FLAG)) return;
      storage.setItem(PRELOAD_RELOAD_FLAG, '1');
    } catch {
      return;
    }
    // While edits are unsaved the page keeps running and sees the failure;
    // the reload follows once they are saved.
    if (!hasUnsavedWork()) event.preventDefault();
    reloadWhenSafe(reload);
  };
  window.addEventListener('vite:preloadError', onPreloadError);
  const timer = setTimeout(() => {
    try {
      session()?.removeItem(PRELOAD_RELOAD_FLAG);
    } catch {
      // nothing to undo
    }
  }, PRELOAD_RELOAD_WINDOW_MS);
  return () => {
    window.removeEventListener('vite:preloadError', onPreloadError);
    clearTimeout(timer);
  };
}
