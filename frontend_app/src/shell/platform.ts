// Straight from its module: the desktop barrel brings the host's commands along.
export { isDesktopShell } from '../desktop/isDesktopShell';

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
