import { Workbox } from 'workbox-window';
import { reloadWhenSafe } from './reloadWhenSafe';

/**
 * In a browser: the offline worker, registered once the page has loaded. A
 * new version takes over at once, so open pages reload onto it.
 */
export function registerServiceWorker(reload?: () => void): void {
  if (!('serviceWorker' in navigator)) return;
  try {
    const workbox = new Workbox('/sw.js', { scope: '/' });
    workbox.addEventListener('activated', (event) => {
      if (event.isUpdate || event.isExternal) reloadWhenSafe(reload);
    });
    workbox.register().catch(() => {});
  } catch {
    // no worker: the app runs online only
  }
}

/** Inside the desktop host no worker or cache may serve stale files. Not waited for. */
export function removeServiceWorkersAndCaches(): void {
  try {
    navigator.serviceWorker
      ?.getRegistrations()
      .then((registrations) => registrations.forEach((r) => r.unregister().catch(() => {})))
      .catch(() => {});
  } catch {
    // nothing registered
  }
  try {
    if (typeof caches !== 'undefined') {
      caches
        .keys()
        .then((names) => names.forEach((name) => caches.delete(name).catch(() => {})))
        .catch(() => {});
    }
  } catch {
    // no Cache Storage
  }
}
