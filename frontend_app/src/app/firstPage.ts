/**
 * The page a start-up path lands on, fetched beside the shell's own code:
 * otherwise its chunk is asked for only once the shell has rendered and the
 * route's lazy import runs, one more round trip before anything is painted.
 * The route's import then finds the module already loaded (or on its way).
 */
export type FirstPage = 'login' | 'vaults';

// Where the router sends each start-up path (the root and the desktop's own
// /index.html go to sign in).
const FIRST_PAGES: ReadonlyArray<readonly [RegExp, FirstPage]> = [
  [/^\/(index\.html|login\/?)?$/, 'login'],
  [/^\/(mindmap\/)?vaults\/?$/, 'vaults'],
];

const loaders: Record<FirstPage, () => Promise<unknown>> = {
  login: () => import('../auth/LoginPage'),
  vaults: () => import('../lobby/VaultsPage'),
};

export function firstPageFor(path: string): FirstPage | null {
  return FIRST_PAGES.find(([pattern]) => pattern.test(path))?.[1] ?? null;
}

/** Starts loading the page for `path`, if it is one of the start-up pages. */
export function preloadFirstPage(path: string): void {
  const page = firstPageFor(path);
  // A failed fetch is the route's own import's to report, when it runs.
  if (page) loaders[page]().catch(() => {});
}
