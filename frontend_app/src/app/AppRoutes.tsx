import { lazy, Suspense, type ReactNode } from 'react';
import { Navigate, Outlet, Route, Routes } from 'react-router-dom';
import { isDesktopShell, LoadingSpinner, useAuthStore } from '../shell';
import { RequireSession } from './RequireSession';

// Every page is its own chunk, fetched on first use.
const VaultsPage = lazy(() => import('../lobby/VaultsPage'));
const EditorPage = lazy(() => import('../editor/EditorPage'));
const LoginPage = lazy(() => import('../account/auth/LoginPage'));
const RegisterPage = lazy(() => import('../account/auth/RegisterPage'));
const OidcCallbackPage = lazy(() => import('../account/auth/sso/OidcCallbackPage'));
const FederatedEnrolPage = lazy(() => import('../account/auth/sso/FederatedEnrolPage'));
const SharedVaultPage = lazy(() => import('../sharing/shares/SharedVaultPage'));
const PublishedMapRoute = lazy(() => import('../sharing/public/PublishedMapRoute'));
const BoardPage = lazy(() => import('../boards/BoardPage'));
const ProjectPage = lazy(() => import('./ProjectPage'));
const ChangePasswordPage = lazy(() => import('../account/auth/ChangePasswordPage'));

function guarded(page: ReactNode) {
  return <RequireSession>{page}</RequireSession>;
}

/** Password change exists only where the local store can be re-keyed with it. */
function ChangePasswordRoute() {
  return isDesktopShell() ? <ChangePasswordPage /> : <Navigate to="/vaults" replace />;
}

/**
 * The root, and the page the desktop host opens (its /index.html). Inside
 * the host a stored session goes on to the lobby, which asks for the keys,
 * as a reload of the lobby would; everyone else signs in.
 */
function StartRedirect() {
  const signedIn = useAuthStore((s) => s.isAuthenticated());
  return <Navigate to={isDesktopShell() && signedIn ? '/vaults' : '/login'} replace />;
}

/** The route table, shared by the app's data router and by tests. */
export const appRouteElements = (
  <>
    <Route path="/" element={<StartRedirect />} />
    <Route path="/index.html" element={<StartRedirect />} />
    <Route path="/app" element={<Navigate to="/vaults" replace />} />
    <Route path="/mindmap" element={<Navigate to="/mindmap/vaults" replace />} />
    <Route path="/mindmap/vaults" element={<VaultsPage />} />
    <Route path="/mindmap/vaults/:id" element={<EditorPage />} />
    <Route path="/login" element={<LoginPage />} />
    <Route path="/register" element={<RegisterPage />} />
    <Route path="/auth/callback" element={<OidcCallbackPage />} />
    <Route path="/sso/finish" element={<FederatedEnrolPage />} />
    <Route path="/shared/:shareId" element={<SharedVaultPage />} />
    <Route path="/p/:publishId" element={<PublishedMapRoute />} />
    <Route path="/embed/:publishId" element={<PublishedMapRoute embed />} />
    <Route path="/vaults" element={guarded(<VaultsPage />)} />
    <Route path="/vaults/:id" element={guarded(<EditorPage />)} />
    <Route path="/boards/:id" element={guarded(<BoardPage />)} />
    <Route path="/projects" element={guarded(<ProjectPage />)} />
    <Route path="/projects/:id" element={guarded(<ProjectPage />)} />
    <Route path="/change-password" element={guarded(<ChangePasswordRoute />)} />
    <Route path="*" element={<Navigate to="/login" replace />} />
  </>
);

/** Lazy pages show the spinner while their chunk loads. */
export function SuspenseOutlet() {
  return (
    <Suspense fallback={<LoadingSpinner />}>
      <Outlet />
    </Suspense>
  );
}

export function AppRoutes() {
  return (
    <Suspense fallback={<LoadingSpinner />}>
      <Routes>{appRouteElements}</Routes>
    </Suspense>
  );
}
