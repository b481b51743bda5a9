import type {} from './bridgeTypes';

/** True inside the desktop host: its page-bridge object is on the window. */
export function isDesktopShell(): boolean {
  return typeof window !== 'undefined' && window.__CBN_DESKTOP__ != null;
}
