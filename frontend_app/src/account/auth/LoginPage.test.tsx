import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, authApi } from '../../api';
import type { SessionKeys } from '../../crypto';
import { useAuthStore, useThemeStore } from '../../shell';
import * as roads from './accountRoads';
import LoginPage from './LoginPage';
import { LOGIN_MESSAGES, THEME_TOGGLE_MESSAGES, USERNAME_MESSAGES } from './messages';

const KEYS = { masterKey: new Uint8Array(32) } as SessionKeys;

function Where() {
  const location = useLocation();
  return <p data-testid="where">{`${location.pathname}${location.search}|${JSON.stringify(location.state)}`}</p>;
}

function open(entry: string) {
  return render(
    <MemoryRouter initialEntries={[entry]}>
      <Routes>
        <Route path="/login" element={<LoginPage />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

async function signIn(username: string, password: string) {
  fireEvent.change(screen.getByLabelText(LOGIN_MESSAGES.usernameLabel), { target: { value: username } });
  fireEvent.change(screen.getByPlaceholderText(LOGIN_MESSAGES.passwordPlaceholder), { target: { value: password } });
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name: LOGIN_MESSAGES.submit }));
  });
}

beforeEach(() => {
  useAuthStore.setState({ accessToken: null, refreshToken: null, username: null, sessionKeys: null });
  vi.spyOn(authApi, 'listOidcProviders').mockResolvedValue([]);
});
afterEach(() => vi.restoreAllMocks());

describe('LoginPage', () => {
  it('shows the sso_error text as plain text, never as markup', () => {
    const { container } = open(`/login?sso_error=${encodeURIComponent('<img src=x onerror=alert(1)> denied')}`);
    expect(screen.getByRole('alert').textContent).toBe('<img src=x onerror=alert(1)> denied');
    expect(container.querySelector('img[src="x"]')).toBeNull();
  });

  it('fills the user name from the query, trimmed, and passes the whole query to the registration link', () => {
    open('/login?username=%20%20ada%20&next=/boards/1');
    expect((screen.getByLabelText(LOGIN_MESSAGES.usernameLabel) as HTMLInputElement).value).toBe('ada');
    expect(screen.getByRole('link', { name: LOGIN_MESSAGES.createOne }).getAttribute('href')).toBe(
      '/register?username=%20%20ada%20&next=/boards/1',
    );
  });

  it('signs in with the trimmed name and the password as typed, then opens the target without the welcome', async () => {
    const road = vi.spyOn(roads, 'signInWithPassword').mockResolvedValue({
      tokens: { access_token: 'at', refresh_token: 'rt' },
      keys: KEYS,
    });
    open('/login?next=%20/vaults/abc%20');
    await signIn('  ada ', ' pass word ');
    expect(road).toHaveBeenCalledWith('ada', ' pass word ');
    expect(useAuthStore.getState()).toMatchObject({
      accessToken: 'at',
      refreshToken: 'rt',
      username: 'ada',
      sessionKeys: KEYS,
    });
    expect(screen.getByTestId('where').textContent).toBe('/vaults/abc|null');
  });

  it('ends at the service the stored session a new sign-in replaces, and only after it succeeded', async () => {
    useAuthStore.setState({ accessToken: 'old-at', refreshToken: 'old-rt', username: 'ada' });
    const ended = vi.spyOn(authApi, 'logout').mockResolvedValue(undefined);
    const road = vi
      .spyOn(roads, 'signInWithPassword')
      .mockRejectedValueOnce(new ApiError(401, 'Invalid username or password'));
    open('/login');
    await signIn('ada', 'wrong-password');
    expect(ended).not.toHaveBeenCalled();

    road.mockResolvedValue({ tokens: { access_token: 'at', refresh_token: 'rt' }, keys: KEYS });
    await signIn('ada', 'right-password');
    expect(useAuthStore.getState()).toMatchObject({ accessToken: 'at', refreshToken: 'rt' });
    expect(ended.mock.calls).toEqual([[{ refresh_token: 'old-rt', access_token: 'old-at' }]]);
  });

  it("shows the service's message and keeps the user signed out and the form filled", async () => {
    vi.spyOn(roads, 'signInWithPassword').mockRejectedValue(new ApiError(401, 'Invalid username or password'));
    open('/login');
    await signIn('ada', 'wrong-password');
    expect(screen.getByRole('alert').textContent).toBe('Invalid username or password');
    expect(useAuthStore.getState().accessToken).toBeNull();
    expect((screen.getByLabelText(LOGIN_MESSAGES.usernameLabel) as HTMLInputElement).value).toBe('ada');
  });

  it('checks the user name before sending anything', async () => {
    const road = vi.spyOn(roads, 'signInWithPassword');
    open('/login');
    await signIn(' ab ', 'whatever');
    expect(screen.getByRole('alert').textContent).toBe(USERNAME_MESSAGES.tooShort);
    expect(road).not.toHaveBeenCalled();
  });

  it('switches the theme from its corner button', () => {
    useThemeStore.setState({ mode: 'dark' });
    open('/login');
    const button = screen.getByTitle(THEME_TOGGLE_MESSAGES.toLight);
    expect(button.textContent).toBe(THEME_TOGGLE_MESSAGES.light);
    fireEvent.click(button);
    expect(useThemeStore.getState().mode).toBe('light');
    expect(screen.getByTitle(THEME_TOGGLE_MESSAGES.toDark).textContent).toBe(THEME_TOGGLE_MESSAGES.dark);
  });
});
