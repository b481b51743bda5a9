// The public map page's own entry: it runs without the application shell,
// its stores or its service worker.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { PublishedMapPage } from './PublishedMapPage';
import { applyReaderTheme, initialReaderTheme } from './readerTheme';
import type { PublicRoute } from './publicRoute';

export { publicRouteFromPath, type PublicRoute } from './publicRoute';

export function mountPublic(route: PublicRoute): void {
  applyReaderTheme(initialReaderTheme());
  const root = document.getElementById('root');
  if (!root) return;
  root.setAttribute('data-public-page', route.embed ? 'embed' : 'page');
  createRoot(root).render(createElement(PublishedMapPage, { publishId: route.publishId, embed: route.embed }));
}
