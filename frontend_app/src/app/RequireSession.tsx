import type { ReactNode } from 'react';
import { Navigate } from 'react-router-dom';
import { isDesktopShell, useAuthStore, useModeStore } from '../shell';

/** Shows guarded pages only to a signed-in user; sends others to sign in. */
export function RequireSession({ children }: { children: ReactNode }) {
  const mode = useModeStore((s) => s.mode);
  const hasKeys = useAuthStore((s) => s.sessionKeys !== null);
  const signedIn = useAuthStore((s) => s.isAuthenticated());
  const desktop = isDesktopShell();

  if (desktop && mode === 'local') {
    return hasKeys ? <>{children}</> : <Navigate to="/local-unlock" replace />;
  }
  if (signedIn) return <>{children}</>;
  return <Navigate to={desktop ? '/login' : '/'} replace />;
}
