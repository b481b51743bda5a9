import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, authApi } from '../../api';
import type { SessionKeys } from '../../crypto';
import { useAuthStore } from '../../shell';
import * as roads from './accountRoads';
import type { TurnstileOptions } from './captchaLoader';
import { CAPTCHA_MESSAGES, REGISTER_MESSAGES, USERNAME_MESSAGES } from './messages';
import RegisterPage from './RegisterPage';

const captcha = vi.hoisted(() => ({ active: false, load: null as null | (() => Promise<void>) }));
vi.mock('./captchaLoader', () => ({
  captchaApplies: () => captcha.active,
  captchaSiteKey: () => (captcha.active ? 'site-key' : ''),
  loadCaptchaScript: () => captcha.load!(),
}));

/** A stand-in for the challenge: records renders and lets the test fire its callbacks. */
function fakeTurnstile() {
  const rendered: TurnstileOptions[] = [];
  const removed: string[] = [];
  window.turnstile = {
    render: (_el, options) => {
      rendered.push(options);
      return `w${rendered.length}`;
    },
    remove: (id) => removed.push(id),
  };
  captcha.load = () => Promise.resolve();
  return { rendered, removed, last: () => rendered.at(-1)! };
}

function Where() {
  const location = useLocation();
  return <p data-testid="where">{`${location.pathname}|${JSON.stringify(location.state)}`}</p>;
}

function open(entry = '/register') {
  return render(
    <MemoryRouter initialEntries={[entry]}>
      <Routes>
        <Route path="/register" element={<RegisterPage />} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

function fill(password = 'twelve-chars') {
  fireEvent.change(screen.getByLabelText(REGISTER_MESSAGES.usernameLabel), { target: { value: ' ada ' } });
  fireEvent.change(screen.getByPlaceholderText(REGISTER_MESSAGES.passwordPlaceholder), { target: { value: password } });
  fireEvent.change(screen.getByPlaceholderText(REGISTER_MESSAGES.confirmPlaceholder), { target: { value: password } });
  fireEvent.click(screen.getByRole('checkbox'));
}

async function submit() {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name: REGISTER_MESSAGES.submit }));
  });
}

const status = () => screen.getByRole('status').textContent;
const OPENED = { tokens: { access_token: 'at', refresh_token: 'rt' }, keys: {} as SessionKeys };

beforeEach(() => {
  captcha.active = false;
  captcha.load = null;
  useAuthStore.setState({ accessToken: null, refreshToken: null, username: null, sessionKeys: null });
  vi.spyOn(authApi, 'listOidcProviders').mockResolvedValue([]);
});
afterEach(() => {
  vi.restoreAllMocks();
  delete window.turnstile;
});

describe('RegisterPage', () => {
  it('registers, signs in and opens the target with the welcome notice', async () => {
    const road = vi.spyOn(roads, 'registerAccount').mockResolvedValue(OPENED);
    open('/register?next=/boards/7');
    expect(screen.queryByText(CAPTCHA_MESSAGES.heading)).toBeNull();
    fill();
    await submit();
    expect(road).toHaveBeenCalledWith('ada', 'twelve-chars', '');
    expect(useAuthStore.getState()).toMatchObject({ accessToken: 'at', username: 'ada' });
    expect(screen.getByTestId('where').textContent).toBe('/boards/7|{"welcome":true}');
  });

  it('a registration failure leaves the user signed out and shows the message', async () => {
    vi.spyOn(roads, 'registerAccount').mockRejectedValue(new ApiError(409, 'Username already taken'));
    open();
    fill();
    await submit();
    expect(screen.getByRole('alert').textContent).toBe('Username already taken');
    expect(useAuthStore.getState().accessToken).toBeNull();
  });

  it('refuses a name over the service limit before any key is made', async () => {
    const road = vi.spyOn(roads, 'registerAccount').mockResolvedValue(OPENED);
    open();
    fill();
    fireEvent.change(screen.getByLabelText(REGISTER_MESSAGES.usernameLabel), { target: { value: 'a'.repeat(65) } });
    await submit();
    expect(screen.getByRole('alert').textContent).toBe(USERNAME_MESSAGES.tooLong);
    expect(road).not.toHaveBeenCalled();
  });

  describe('with the captcha active', () => {
    beforeEach(() => {
      captcha.active = true;
    });

    it('renders the challenge and sends its answer', async () => {
      const fake = fakeTurnstile();
      const road = vi.spyOn(roads, 'registerAccount').mockResolvedValue(OPENED);
      open();
      await act(async () => {});
      expect(fake.last()).toMatchObject({
        sitekey: 'site-key',
        theme: 'auto',
        appearance: 'always',
        retry: 'auto',
        'refresh-expired': 'auto',
      });
      expect(status()).toBe(CAPTCHA_MESSAGES.rendered);
      fill();
      await submit();
      expect(screen.getByRole('alert').textContent).toBe(CAPTCHA_MESSAGES.incomplete);
      expect(road).not.toHaveBeenCalled();

      act(() => fake.last().callback('answer-1'));
      expect(status()).toBe(CAPTCHA_MESSAGES.complete);
      expect(screen.queryByRole('alert')).toBeNull();
      await submit();
      expect(road).toHaveBeenCalledWith('ada', 'twelve-chars', 'answer-1');
    });

    it('an expiry after an answer waits again; a failed registration resets the widget', async () => {
      const fake = fakeTurnstile();
      vi.spyOn(roads, 'registerAccount').mockRejectedValue(new ApiError(400, 'Verification failed'));
      open();
      await act(async () => {});
      fill();
      act(() => fake.last().callback('answer-1'));
      act(() => fake.last()['expired-callback']());
      expect(status()).toBe(CAPTCHA_MESSAGES.expired);
      await submit();
      expect(screen.getByRole('alert').textContent).toBe(CAPTCHA_MESSAGES.stillLoading);

      act(() => fake.last().callback('answer-2'));
      await submit();
      expect(screen.getByRole('alert').textContent).toBe(REGISTER_MESSAGES.verificationExpired);
      expect(fake.removed).toContain('w1');
      expect(fake.rendered).toHaveLength(2);
      expect(status()).toBe(CAPTCHA_MESSAGES.reset);
    });

    it.each<[keyof TurnstileOptions, string, string]>([
      ['error-callback', CAPTCHA_MESSAGES.errorStatus, CAPTCHA_MESSAGES.blocked],
      ['unsupported-callback', CAPTCHA_MESSAGES.unsupported, CAPTCHA_MESSAGES.blocked],
      ['timeout-callback', CAPTCHA_MESSAGES.timeout, CAPTCHA_MESSAGES.incomplete],
    ])('%s without an answer', async (callback, shownStatus, submitError) => {
      const fake = fakeTurnstile();
      open();
      await act(async () => {});
      fill();
      act(() => (fake.last()[callback] as () => void)());
      expect(status()).toBe(shownStatus);
      await submit();
      expect(screen.getByRole('alert').textContent).toBe(submitError);
    });

    it('a script that cannot load blocks the form with its message', async () => {
      captcha.load = () => Promise.reject(new Error('Failed to load Turnstile.'));
      open();
      await act(async () => {});
      expect(status()).toBe(CAPTCHA_MESSAGES.loadFailedStatus);
      expect(screen.getByRole('alert').textContent).toBe('Failed to load Turnstile.');
      fill();
      await submit();
      expect(screen.getByRole('alert').textContent).toBe(CAPTCHA_MESSAGES.blocked);
    });
  });
});
