import type {} from '../desktop/bridgeTypes';

/** True inside the desktop host: its page-bridge object is on the window. */
export function isDesktopShell(): boolean {
  return typeof window !== 'undefined' && window.__CBN_DESKTOP__ != null;
}

/** True when the page is shown as an installed web app. */
export function isInstalledApp(): boolean {
  if (typeof window === 'undefined') return false;
  try {
    if (window.matchMedia?.('(display-mode: standalone)').matches) return true;
  } catch {
    // no media queries: fall through to the navigator flag
  }
  return (navigator as Navigator & { standalone?: boolean }).standalone === true;
}

function detectMac(): boolean {
  if (typeof navigator === 'undefined') return false;
  return /mac/i.test(navigator.platform ?? '') || /macintosh/i.test(navigator.userAgent ?? '');
}

/** Fixed at start. */
export const isMacPlatform: boolean = detectMac();
