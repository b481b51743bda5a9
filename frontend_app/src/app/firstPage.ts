/**
 * The page a start-up path lands on, fetched beside the shell's own code:
 * otherwise its chunk is asked for only once the shell has rendered and the
 * route's lazy import runs, one more round trip before anything is painted.
 * The route's import then finds the module already loaded (or on its way).
 */
import { readLocalItem } from '../shell/browserStorage';
import { isDesktopShell } from '../shell/platform';
import { AUTH_STORE_KEY } from '../shell/storageKeys';

export type FirstPage = 'login' | 'vaults';

// Where the router sends each start-up path. The root and the desktop's own
// /index.html lead to the lobby when the host holds a stored session.
const START_PATH = /^\/(index\.html)?$/;
const FIRST_PAGES: ReadonlyArray<readonly [RegExp, FirstPage]> = [
  [/^\/login\/?$/, 'login'],
  [/^\/(mindmap\/)?vaults\/?$/, 'vaults'],
];

const loaders: Record<FirstPage, () => Promise<unknown>> = {
  login: () => import('../account/auth/LoginPage'),
  vaults: () => import('../lobby/VaultsPage'),
};

/** `storedSession`: inside the desktop host, with a session in storage. */
export function firstPageFor(path: string, storedSession = false): FirstPage | null {
  if (START_PATH.test(path)) return storedSession ? 'vaults' : 'login';
  return FIRST_PAGES.find(([pattern]) => pattern.test(path))?.[1] ?? null;
}

/** Inside the desktop host: whether storage holds a session, read without creating the store. */
export function desktopHasStoredSession(): boolean {
  if (!isDesktopShell()) return false;
  try {
    const stored = JSON.parse(readLocalItem(AUTH_STORE_KEY) ?? 'null') as { state?: { accessToken?: unknown } } | null;
    return typeof stored?.state?.accessToken === 'string' && stored.state.accessToken !== '';
  } catch {
    return false;
  }
}

/** Starts loading the page for `path`, if it is one of the start-up pages. */
export function preloadFirstPage(path: string, storedSession = false): void {
  const page = firstPageFor(path, storedSession);
  // A failed fetch is the route's own import's to report, when it runs.
  if (page) loaders[page]().catch(() => {});
}
