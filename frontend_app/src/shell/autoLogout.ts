import { useEffect } from 'react';
import { useAuthStore } from './stores/authStore';
import { useThemeStore } from './stores/themeStore';
import { hasUnsavedWork, settleUnsavedWork } from './unsavedWork';

export const ACTIVITY_EVENTS = ['mousemove', 'mousedown', 'keydown', 'scroll', 'touchstart'] as const;

/** How long an unsaved change's save may take before it is kept on the device instead. */
export const SIGN_OUT_SAVE_GRACE_MS = 10_000;

/**
 * Signs out after `timeoutMs` without input. Unsaved edits never hold the
 * session open: each is saved, or kept sealed on the device, within a short
 * grace, and then the session ends. Once the timeout has passed the sign-out
 * goes ahead: neither input nor a renewed token (a save may renew it) stops it.
 * Answers the stop function.
 */
export function startAutoLogout(timeoutMs: number, logout: () => void, graceMs = SIGN_OUT_SAVE_GRACE_MS): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let signingOut = false;

  const disarm = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  const arm = () => {
    disarm();
    if (signingOut) return;
    timer = setTimeout(() => {
      timer = undefined;
      if (!hasUnsavedWork()) return logout();
      signingOut = true;
      void settleUnsavedWork(graceMs).finally(logout);
    }, timeoutMs);
  };

  for (const name of ACTIVITY_EVENTS) window.addEventListener(name, arm, { passive: true });
  document.addEventListener('visibilitychange', arm);
  arm();
  return () => {
    disarm();
    for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, arm);
    document.removeEventListener('visibilitychange', arm);
  };
}

export function useAutoLogout(): void {
  const minutes = useThemeStore((s) => s.autoLogoutMinutes);
  const accessToken = useAuthStore((s) => s.accessToken);
  const sessionKeys = useAuthStore((s) => s.sessionKeys);
  const logout = useAuthStore((s) => s.logout);
  useEffect(() => {
    if (minutes === null || !(minutes > 0)) return;
    if (!accessToken && !sessionKeys) return;
    return startAutoLogout(minutes * 60 * 1000, logout);
  }, [minutes, accessToken, sessionKeys, logout]);
}
