import { render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import type { DesktopBridge } from '../desktop';
import type { SessionKeys } from '../crypto';
import { RequireSession } from './RequireSession';
import { useAuthStore, useModeStore, type StorageMode } from '../shell';

const keys = { masterKey: new Uint8Array(32) } as SessionKeys;
const bridge = {
  invoke: async () => null,
  setZoom: async () => {},
  readClipboardImage: async () => null,
} as DesktopBridge;

function Where() {
  return <p>at {useLocation().pathname}</p>;
}

function visitGuarded(): string {
  render(
    <MemoryRouter initialEntries={['/vaults']}>
      <Routes>
        <Route
          path="/vaults"
          element={
            <RequireSession>
              <p>at lobby</p>
            </RequireSession>
          }
        />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
  return screen.getByText(/^at /).textContent ?? '';
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  delete window.__CBN_DESKTOP__;
  useAuthStore.setState({ accessToken: null, username: null, sessionKeys: null });
  useModeStore.setState({ mode: null });
});

describe('RequireSession', () => {
  it.each<
    [string, boolean, StorageMode, { accessToken?: string; username?: string; sessionKeys?: SessionKeys }, string]
  >([
    ['browser, signed out', false, null, {}, 'at /'],
    ['browser, token', false, null, { accessToken: 't' }, 'at lobby'],
    ['browser, user name and keys', false, 'server', { username: 'ann', sessionKeys: keys }, 'at lobby'],
    ['browser, user name alone', false, null, { username: 'ann' }, 'at /'],
    ['browser, stored local mode is not special', false, 'local', { accessToken: 't' }, 'at lobby'],
    ['desktop, signed out', true, 'server', {}, 'at /login'],
    ['desktop, token', true, null, { accessToken: 't' }, 'at lobby'],
    ['desktop local mode with keys', true, 'local', { username: 'ann', sessionKeys: keys }, 'at lobby'],
    ['desktop local mode, token but no keys', true, 'local', { accessToken: 't' }, 'at /local-unlock'],
  ])('%s', (_name, desktop, mode, session, expected) => {
    if (desktop) window.__CBN_DESKTOP__ = bridge;
    useModeStore.setState({ mode });
    useAuthStore.setState(session);
    expect(visitGuarded()).toBe(expected);
  });
});
