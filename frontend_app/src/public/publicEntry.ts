// The public map page's own entry: it runs without the application shell,
// its stores or its service worker.

export interface PublicRoute {
  publishId: string;
  embed: boolean;
}

const PUBLIC_ROUTE = /^\/(p|embed)\/([^/?#]+)\/?$/;

export function publicRouteFromPath(path: string): PublicRoute | null {
  const match = PUBLIC_ROUTE.exec(path);
  if (!match) return null;
  try {
    return { publishId: decodeURIComponent(match[2] as string), embed: match[1] === 'embed' };
  } catch {
    return null;
  }
}

export function mountPublic(route: PublicRoute): void {
  const root = document.getElementById('root');
  if (!root) return;
  root.setAttribute('data-public-page', route.embed ? 'embed' : 'page');
  const heading = document.createElement('h1');
  heading.textContent = 'Published map';
  root.replaceChildren(heading);
}
