import { render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppRoutes } from './AppRoutes';
import { desktopHasStoredSession, firstPageFor, type FirstPage } from './firstPage';
import { AUTH_STORE_KEY, useAuthStore } from '../shell';

vi.mock('../account/auth/LoginPage', () => ({ default: () => <p>page login</p> }));
vi.mock('../account/auth/RegisterPage', () => ({ default: () => <p>page register</p> }));
vi.mock('../lobby/VaultsPage', () => ({ default: () => <p>page vaults</p> }));
vi.mock('../editor/EditorPage', () => ({ default: () => <p>page editor</p> }));

async function pageTheRouterShows(path: string): Promise<string> {
  render(
    <MemoryRouter initialEntries={[path]}>
      <AppRoutes />
    </MemoryRouter>,
  );
  return ((await screen.findByText(/^page /)).textContent ?? '').slice('page '.length);
}

beforeEach(() => {
  localStorage.clear();
  useAuthStore.setState({ accessToken: 'token', username: 'ada' });
});
afterEach(() => {
  useAuthStore.setState({ accessToken: null, username: null });
  delete window.__CBN_DESKTOP__;
});

describe('the page fetched beside the shell', () => {
  it.each<[string, FirstPage | null, string]>([
    ['/', 'login', 'login'],
    ['/index.html', 'login', 'login'],
    ['/login', 'login', 'login'],
    ['/login/', 'login', 'login'],
    ['/vaults', 'vaults', 'vaults'],
    ['/vaults/', 'vaults', 'vaults'],
    ['/mindmap/vaults', 'vaults', 'vaults'],
    ['/vaults/abc', null, 'editor'],
    ['/register', null, 'register'],
    ['/loginx', null, 'login'],
  ])('%s starts on %s, and the router shows %s there', async (path, first, shown) => {
    expect(firstPageFor(path)).toBe(first);
    const page = await pageTheRouterShows(path);
    expect(page).toBe(shown);
    // A page fetched early is the one the route then asks for.
    if (first) expect(page).toBe(first);
  });
});

// The desktop host opens /index.html at every launch: a stored session goes
// on to the lobby (which asks for the keys), as a reload of the lobby would.
describe('the start path inside the desktop host', () => {
  beforeEach(() => {
    window.__CBN_DESKTOP__ = {} as NonNullable<typeof window.__CBN_DESKTOP__>;
  });

  it.each<[string, string | null, FirstPage, string]>([
    ['/index.html', 'token', 'vaults', 'vaults'],
    ['/', 'token', 'vaults', 'vaults'],
    ['/index.html', null, 'login', 'login'],
    ['/', null, 'login', 'login'],
  ])('%s with the access token %s starts on %s, and the router shows %s', async (path, token, first, shown) => {
    useAuthStore.setState({ accessToken: token, username: token ? 'ada' : null });
    if (token) localStorage.setItem(AUTH_STORE_KEY, JSON.stringify({ state: { accessToken: token }, version: 0 }));
    expect(firstPageFor(path, desktopHasStoredSession())).toBe(first);
    expect(await pageTheRouterShows(path)).toBe(shown);
  });

  it('reads a stored session only inside the host, and never trips on a damaged one', () => {
    localStorage.setItem(AUTH_STORE_KEY, JSON.stringify({ state: { accessToken: 'token' }, version: 0 }));
    expect(desktopHasStoredSession()).toBe(true);
    localStorage.setItem(AUTH_STORE_KEY, '{not json');
    expect(desktopHasStoredSession()).toBe(false);
    localStorage.setItem(AUTH_STORE_KEY, JSON.stringify({ state: { accessToken: null }, version: 0 }));
    expect(desktopHasStoredSession()).toBe(false);
    delete window.__CBN_DESKTOP__;
    localStorage.setItem(AUTH_STORE_KEY, JSON.stringify({ state: { accessToken: 'token' }, version: 0 }));
    expect(desktopHasStoredSession()).toBe(false);
  });
});
