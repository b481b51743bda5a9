import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sha256 } from '@noble/hashes/sha2.js';
import { authApi } from '../../../api';
import { bytesToHex } from '../../../crypto';
import { useAuthStore } from '../../../shell';
import { SSO_STATE_KEY } from './browserState';
import { readCallbackFragment } from './callbackFragment';
import { enrolmentError } from './enrolChecks';
import { finishFederatedSignIn } from './finishFederatedSignIn';
import OidcCallbackPage from './OidcCallbackPage';
import { SsoProviderButtons } from './SsoProviderButtons';
import { ENROL_MESSAGES, SSO_MESSAGES } from './ssoMessages';

function Where() {
  const location = useLocation();
  return <p data-testid="where">{location.pathname}</p>;
}

beforeEach(() => {
  useAuthStore.setState({ accessToken: null, refreshToken: null, username: null, sessionKeys: null });
  sessionStorage.clear();
});
afterEach(() => {
  vi.restoreAllMocks();
  delete window.__CBN_DESKTOP__;
  window.history.replaceState(null, '', '/');
});

describe('callback fragment and enrolment checks', () => {
  it.each([
    [
      '#access_token=a&refresh_token=r&enrol=1&state=s',
      { accessToken: 'a', refreshToken: 'r', enrol: true, state: 's' },
    ],
    ['#access_token=a&refresh_token=r&enrol=true', { accessToken: 'a', refreshToken: 'r', enrol: false, state: null }],
    ['#access_token=a', { accessToken: 'a', refreshToken: null, enrol: false, state: null }],
    ['', { accessToken: null, refreshToken: null, enrol: false, state: null }],
  ])('reads %s', (hash, expected) => {
    expect(readCallbackFragment(hash)).toEqual(expected);
  });

  it.each([
    [{ username: ' ab ', passphrase: 'x'.repeat(12), confirm: 'x'.repeat(12) }, ENROL_MESSAGES.usernameShort],
    [{ username: 'a b c', passphrase: 'x'.repeat(12), confirm: 'x'.repeat(12) }, ENROL_MESSAGES.usernameChars],
    [{ username: 'alice', passphrase: 'x'.repeat(11), confirm: 'y' }, ENROL_MESSAGES.passphraseShort],
    [{ username: 'alice', passphrase: 'x'.repeat(12), confirm: 'y'.repeat(12) }, ENROL_MESSAGES.mismatch],
    [{ username: 'alice', passphrase: 'x'.repeat(12), confirm: 'x'.repeat(12) }, null],
  ])('enrolment form %o gives %s', (form, expected) => {
    expect(enrolmentError(form)).toBe(expected);
  });
});

describe('finishing a federated sign-in', () => {
  it.each([
    ['a new account goes to enrolment without asking for a profile', true, null, '/sso/finish', ''],
    ['a returning user gets the profile name', false, 'alice', '/vaults', 'alice'],
    ['a failed profile read keeps an empty name', false, 'fail', '/vaults', ''],
  ])('%s', async (_what, enrol, profile, target, name) => {
    const setTokens = vi.fn();
    const navigate = vi.fn();
    const getProfile = vi.fn(async () => {
      if (profile === 'fail') throw new Error('down');
      return { username: profile ?? '' };
    });
    await finishFederatedSignIn({ accessToken: 'a', refreshToken: 'r', enrol }, { setTokens, getProfile, navigate });
    expect(navigate).toHaveBeenCalledWith(target, { replace: true });
    expect(setTokens).toHaveBeenLastCalledWith('a', 'r', name);
    expect(getProfile).toHaveBeenCalledTimes(enrol ? 0 : 1);
  });
});

describe('the callback page', () => {
  function openCallback(hash: string) {
    window.history.replaceState(null, '', `/auth/callback${hash}`);
    return render(
      <MemoryRouter initialEntries={['/auth/callback']}>
        <Routes>
          <Route path="/auth/callback" element={<OidcCallbackPage />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>,
    );
  }

  it('wipes the tokens from the address and refuses a fragment without both tokens', () => {
    sessionStorage.setItem(SSO_STATE_KEY, 's1');
    openCallback('#access_token=a&state=s1');
    expect(window.location.hash).toBe('');
    expect(window.location.pathname).toBe('/auth/callback');
    expect(screen.getByRole('alert').textContent).toContain(SSO_MESSAGES.notCompleted);
    fireEvent.click(screen.getByRole('button', { name: SSO_MESSAGES.backToSignIn }));
    expect(screen.getByTestId('where').textContent).toBe('/login');
  });

  it.each([
    ['no sign-in started here', null, 's1'],
    ['another sign-in state', 'other', 's1'],
    ['a callback without state', 's1', null],
  ])('refuses a callback of %s', (_what, stored, given) => {
    if (stored) sessionStorage.setItem(SSO_STATE_KEY, stored);
    openCallback(`#access_token=a&refresh_token=r${given ? `&state=${given}` : ''}`);
    expect(screen.getByRole('alert').textContent).toContain(SSO_MESSAGES.foreignCallback);
    expect(useAuthStore.getState().accessToken).toBeNull();
  });

  it('signs in with the matching state, once, and the state cannot be used again', async () => {
    sessionStorage.setItem(SSO_STATE_KEY, 's1');
    vi.spyOn(authApi, 'getProfile').mockResolvedValue({ username: 'alice' } as never);
    openCallback('#access_token=a&refresh_token=r&state=s1');
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/vaults'));
    expect(useAuthStore.getState()).toMatchObject({ accessToken: 'a', refreshToken: 'r', username: 'alice' });
    expect(useAuthStore.getState().sessionKeys).toBeNull();
    expect(sessionStorage.getItem(SSO_STATE_KEY)).toBeNull();
  });
});

describe('provider buttons', () => {
  const providers = [
    { id: 'google', display_name: 'Google' },
    { id: 'corp', display_name: 'Corp ID' },
  ];

  function renderButtons(list = providers, onSignedIn = vi.fn(async () => undefined)) {
    const view = render(
      <MemoryRouter>
        <SsoProviderButtons providers={list} note="a note" onSignedIn={onSignedIn} />
      </MemoryRouter>,
    );
    return { ...view, onSignedIn };
  }

  it('renders nothing at all for an empty list', () => {
    const { container } = renderButtons([]);
    expect(container.innerHTML).toBe('');
  });

  it('links each provider to its start address with a state this browser remembers on click', () => {
    renderButtons();
    const link = screen.getByRole('link', { name: 'Continue with Corp ID' });
    const href = new URL(link.getAttribute('href') ?? '', 'http://x');
    expect(href.pathname).toBe('/api/oidc/corp/start');
    const state = href.searchParams.get('client_state');
    expect(state).toMatch(/^[0-9a-f]{48}$/);
    link.addEventListener('click', (e) => e.preventDefault());
    fireEvent.click(link);
    expect(sessionStorage.getItem(SSO_STATE_KEY)).toBe(state);
    expect(screen.getByText('a note')).toBeTruthy();
    expect(screen.getByText(SSO_MESSAGES.divider)).toBeTruthy();
  });

  // The desktop road through a fake bridge: each case is the bridge's and the service's answers.
  function installBridge(outcome: Promise<unknown>) {
    const calls: [string, unknown][] = [];
    let release: (v: unknown) => void = () => undefined;
    const waiting = new Promise((resolve) => (release = resolve));
    window.__CBN_DESKTOP__ = {
      serviceOrigin: 'http://127.0.0.1:9999',
      invoke: async (command: string, payload?: unknown) => {
        calls.push([command, payload]);
        if (command === 'sso_prepare') {
          const start = (payload as { startUrl: string }).startUrl;
          return { url: `${start}?return_to=x`, port: 40001, opened: false };
        }
        if (command === 'sso_wait') {
          await waiting;
          return outcome;
        }
        return null;
      },
      setZoom: async () => undefined,
      readClipboardImage: async () => null,
    };
    return { calls, release };
  }

  async function press(name: string) {
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name }));
    });
  }

  it('shows the flow panel while waiting; Cancel ends it with no message', async () => {
    const bridge = installBridge(Promise.resolve({ code: null, error: null, cancelled: true }));
    renderButtons();
    await press('Continue with Google');
    expect(screen.getByText(SSO_MESSAGES.browserNotOpened)).toBeTruthy();
    expect(screen.getByRole('button', { name: SSO_MESSAGES.finishInBrowser('Google') })).toHaveProperty(
      'disabled',
      true,
    );
    expect(screen.getByRole('button', { name: 'Continue with Corp ID' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: SSO_MESSAGES.cancel }));
    await act(async () => bridge.release(null));
    await waitFor(() => expect(screen.queryByText(SSO_MESSAGES.browserNotOpened)).toBeNull());
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('button', { name: 'Continue with Google' })).toHaveProperty('disabled', false);
    expect(bridge.calls.map(([c]) => c)).toEqual(['sso_prepare', 'sso_wait', 'sso_cancel']);
  });

  it.each([
    [
      'the outcome error text',
      { code: null, error: 'access_denied by the provider', cancelled: false },
      'ok',
      'access_denied by the provider',
    ],
    [
      'the generic text for an outcome without a code',
      { code: null, error: null, cancelled: false },
      'ok',
      SSO_MESSAGES.notCompleted,
    ],
    [
      'the generic text for a refused handoff',
      { code: 'c1', error: null, cancelled: false },
      'refuse',
      SSO_MESSAGES.notCompleted,
    ],
  ])('shows %s', async (_what, outcome, handoff, message) => {
    const bridge = installBridge(Promise.resolve(outcome));
    vi.spyOn(authApi, 'redeemDesktopHandoff').mockImplementation(async () => {
      if (handoff === 'refuse') throw new Error('invalid handoff code (service text)');
      return { access_token: 'a', refresh_token: 'r', enrol: false };
    });
    renderButtons();
    await press('Continue with Google');
    await act(async () => bridge.release(null));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(message));
  });

  it('redeems the code with the verifier whose hash went out in the start address', async () => {
    const bridge = installBridge(Promise.resolve({ code: 'c1', error: null, cancelled: false }));
    const redeem = vi
      .spyOn(authApi, 'redeemDesktopHandoff')
      .mockResolvedValue({ access_token: 'a', refresh_token: 'r', enrol: true });
    const { onSignedIn } = renderButtons();
    await press('Continue with Google');
    await act(async () => bridge.release(null));
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledWith({ accessToken: 'a', refreshToken: 'r', enrol: true }));
    const startUrl = (bridge.calls[0]?.[1] as { startUrl: string }).startUrl;
    const challenge = startUrl.split('/').pop();
    expect(startUrl).toBe(`http://127.0.0.1:9999/api/oidc/google/start/${challenge}`);
    const verifier = redeem.mock.calls[0]?.[1] ?? '';
    expect(redeem.mock.calls[0]?.[0]).toBe('c1');
    expect(bytesToHex(sha256(new TextEncoder().encode(verifier)))).toBe(challenge);
  });
});
