export interface PublicRoute {
  /** Empty when the path's id cannot be decoded: the page then says the map is unavailable. */
  publishId: string;
  embed: boolean;
}

const PUBLIC_ROUTE = /^\/(p|embed)\/([^/?#]+)\/?$/;

export function publicRouteFromPath(path: string): PublicRoute | null {
  const match = PUBLIC_ROUTE.exec(path);
  if (!match) return null;
  const embed = match[1] === 'embed';
  try {
    return { publishId: decodeURIComponent(match[2] as string), embed };
  } catch {
    // A malformed escape ("/p/%E0") still gets the page, never a blank window.
    return { publishId: '', embed };
  }
}
