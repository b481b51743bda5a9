import { render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppRoutes } from './AppRoutes';
import { firstPageFor, type FirstPage } from './firstPage';
import { useAuthStore } from '../shell/stores/authStore';

vi.mock('../auth/LoginPage', () => ({ default: () => <p>page login</p> }));
vi.mock('../auth/RegisterPage', () => ({ default: () => <p>page register</p> }));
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
afterEach(() => useAuthStore.setState({ accessToken: null, username: null }));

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
