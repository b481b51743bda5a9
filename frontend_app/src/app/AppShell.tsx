import { useEffect, useLayoutEffect, useState } from 'react';
import { createBrowserRouter, createRoutesFromElements, Route, RouterProvider } from 'react-router-dom';
import { appRouteElements, SuspenseOutlet } from './AppRoutes';
import {
  applyAccent,
  applyCanvasColor,
  applyThemeMode,
  isDesktopShell,
  useAutoLogout,
  useInterfaceStore,
  useModeStore,
  useThemeStore,
} from '../shell';

function useThemeOnRoot() {
  const mode = useThemeStore((s) => s.mode);
  const primaryColor = useThemeStore((s) => s.primaryColor);
  const canvasColor = useThemeStore((s) => s.canvasColor);
  useLayoutEffect(() => {
    const root = document.documentElement;
    applyThemeMode(root, mode);
    applyAccent(root, primaryColor);
    applyCanvasColor(root, canvasColor);
  }, [mode, primaryColor, canvasColor]);
}

function useDesktopZoom() {
  const scale = useInterfaceStore((s) => s.interfaceScale);
  useEffect(() => {
    const bridge = window.__CBN_DESKTOP__;
    if (!bridge) return;
    try {
      bridge.setZoom(scale).catch(() => {});
    } catch {
      // zoom is cosmetic; the app works at any size
    }
  }, [scale]);
}

/** The desktop host has no local mode to choose: it always talks to the service. */
function useDesktopServerMode() {
  const mode = useModeStore((s) => s.mode);
  const setMode = useModeStore((s) => s.setMode);
  useEffect(() => {
    if (isDesktopShell() && mode !== 'server') setMode('server');
  }, [mode, setMode]);
}

export function AppShell() {
  useThemeOnRoot();
  useDesktopZoom();
  useDesktopServerMode();
  useAutoLogout();
  // A data router, so pages can hold back navigation over unsaved edits.
  const [router] = useState(() =>
    createBrowserRouter(createRoutesFromElements(<Route element={<SuspenseOutlet />}>{appRouteElements}</Route>)),
  );
  return <RouterProvider router={router} />;
}
