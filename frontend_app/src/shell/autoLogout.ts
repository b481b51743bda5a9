import { useEffect } from 'react';
import { useAuthStore } from './stores/authStore';
import { useThemeStore } from './stores/themeStore';
import { whenNoUnsavedWork } from './unsavedWork';

export const ACTIVITY_EVENTS = ['mousemove', 'mousedown', 'keydown', 'scroll', 'touchstart'] as const;

/**
 * Signs out after `timeoutMs` without input. Unsaved edits postpone it until
 * they are saved; any input cancels a postponed sign-out and starts afresh.
 * Answers the stop function.
 */
export function startAutoLogout(timeoutMs: number, logout: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let cancelDeferred: (() => void) | null = null;

  const disarm = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    cancelDeferred?.();
    cancelDeferred = null;
  };
  const arm = () => {
    disarm();
    timer = setTimeout(() => {
      timer = undefined;
      cancelDeferred = whenNoUnsavedWork(() => {
        cancelDeferred = null;
        logout();
      });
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
