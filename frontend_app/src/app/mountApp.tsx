import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppShell } from './AppShell';
import {
  applyEarlyTheme,
  installPreloadErrorReload,
  isDesktopShell,
  registerServiceWorker,
  removeServiceWorkersAndCaches,
} from '../shell';

/** Starts the whole application (every path but the public map page). */
export function mountApp(): void {
  if (isDesktopShell()) removeServiceWorkersAndCaches();
  else registerServiceWorker();
  installPreloadErrorReload();
  applyEarlyTheme();
  const root = document.getElementById('root');
  if (!root) throw new Error('the page has no #root element');
  createRoot(root).render(
    <StrictMode>
      <AppShell />
    </StrictMode>,
  );
}
