import { applyEarlyTheme } from './shell/earlyTheme';
import { isPublicPagePath } from './app/entryRoad';
import { desktopHasStoredSession, preloadFirstPage } from './app/firstPage';

const path = window.location.pathname;

if (isPublicPagePath(path)) {
  // The public map page alone: no stores, no service worker, no shell.
  void import('./sharing/public/publicEntry').then(({ publicRouteFromPath, mountPublic }) => {
    const route = publicRouteFromPath(path);
    if (route) mountPublic(route);
  });
} else {
  // Painted now, while the shell's code is still on its way.
  applyEarlyTheme();
  void import('./app/mountApp').then(({ mountApp }) => mountApp());
  preloadFirstPage(path, desktopHasStoredSession());
}
