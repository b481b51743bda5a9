// Where a message was written, without the ids a route carries.
const ID_SEGMENT_ROUTES: readonly [RegExp, string][] = [
  [/^\/vaults\/[^/]+/, '/vaults/:id'],
  [/^\/mindmap\/vaults\/[^/]+/, '/mindmap/vaults/:id'],
  [/^\/boards\/[^/]+/, '/boards/:id'],
  [/^\/shared\/[^/]+/, '/shared/:shareId'],
  [/^\/p\/[^/]+/, '/p/:publishId'],
  [/^\/embed\/[^/]+/, '/embed/:publishId'],
  [/^\/projects\/[^/]+/, '/projects/:id'],
];

/** The page a message was sent from, as its route pattern: no vault, share or publication id leaves with it. */
export function routePatternOf(pathname: string): string {
  for (const [pattern, route] of ID_SEGMENT_ROUTES) if (pattern.test(pathname)) return route;
  return pathname;
}
