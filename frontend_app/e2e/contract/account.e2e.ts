import './clientEnvironment';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  accountSettingsApi,
  ApiError,
  authApi,
  mindmapsApi,
  refreshAccessToken,
  SESSION_EXPIRED_MESSAGE,
} from '../../src/api';
import { useAuthStore } from '../../src/shell';
import { authToken, registration, uniqueName } from './material';
import { startSignedIn, type ServiceSession } from './session';

let session: ServiceSession;
beforeAll(async () => {
  session = await startSignedIn();
});
afterAll(async () => {
  await session?.stop();
});

describe('account and sign-in', () => {
  it('registers, reads the salt and signs in with the keys it registered', async () => {
    const username = uniqueName('bea');
    const token = authToken();
    const input = registration(username, token);
    await authApi.register(input);

    const salt = await authApi.getSalt(username);
    expect(salt).toEqual({ argon2_salt: input.argon2_salt, argon2_params: input.argon2_params });

    const login = await authApi.login({ username, auth_token: token });
    expect(login).toMatchObject({
      classical_public_key: input.classical_public_key,
      pq_public_key: input.pq_public_key,
      classical_priv_encrypted: input.classical_priv_encrypted,
      pq_priv_encrypted: input.pq_priv_encrypted,
    });
    expect(typeof login.access_token).toBe('string');
    expect(typeof login.refresh_token).toBe('string');
  });

  it("a wrong password shows the service's message and leaves the open session alone", async () => {
    const before = useAuthStore.getState().accessToken;
    const error = await authApi.login({ username: session.username, auth_token: authToken() }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect((error as ApiError).status).toBe(401);
    expect((error as ApiError).message).not.toBe(SESSION_EXPIRED_MESSAGE);
    expect((error as ApiError).message.length).toBeGreaterThan(0);
    expect(useAuthStore.getState().accessToken).toBe(before);
  });

  it('reads and updates the profile, and reads the key bundle', async () => {
    expect(await authApi.getProfile()).toMatchObject({ username: session.username });
    const updated = await authApi.updateProfile({ first_name: 'Ada', last_name: 'Lovelace', email: 'ada@example.org' });
    expect(updated).toMatchObject({ first_name: 'Ada', last_name: 'Lovelace', email: 'ada@example.org' });
    expect(await authApi.getProfile()).toMatchObject({
      first_name: 'Ada',
      last_name: 'Lovelace',
      email: 'ada@example.org',
    });

    const keys = await authApi.getKeyBundle();
    for (const field of [
      'argon2_salt',
      'classical_priv_encrypted',
      'pq_priv_encrypted',
      'classical_public_key',
      'pq_public_key',
    ] as const) {
      expect(typeof keys[field]).toBe('string');
    }
    expect(keys.argon2_params).toEqual({ m_cost: 65536, t_cost: 3, p_cost: 4 });
  });

  it('keeps the account settings and the label list text', async () => {
    const labels = JSON.stringify([{ name: 'work', color: '#ff0000' }]);
    const saved = await accountSettingsApi.updateSettings({
      user_labels_json: labels,
      locale: 'en-GB',
      date_format: 'iso',
    });
    expect(saved).toMatchObject({ user_labels_json: labels, locale: 'en-GB', date_format: 'iso' });
    expect(await accountSettingsApi.getSettings()).toMatchObject({ user_labels_json: labels, locale: 'en-GB' });
  });

  it('lists the federated providers', async () => {
    expect(Array.isArray(await authApi.listOidcProviders())).toBe(true);
  });
});

describe('token renewal against the service', () => {
  it('a refused access token is renewed once and the request goes through', async () => {
    const { refreshToken } = useAuthStore.getState();
    useAuthStore.getState().setAccessToken('not-a-token');
    await expect(mindmapsApi.list()).resolves.toEqual(expect.any(Array));
    expect(useAuthStore.getState().accessToken).not.toBe('not-a-token');
    expect(useAuthStore.getState().refreshToken).toBe(refreshToken);
    expect(await refreshAccessToken(refreshToken!)).toBe(true);
  });

  it('a refused refresh token ends the session', async () => {
    const keep = useAuthStore.getState();
    const saved = { access: keep.accessToken!, refresh: keep.refreshToken!, user: keep.username };
    useAuthStore.getState().setTokens('not-a-token', 'not-a-refresh-token', saved.user);
    await expect(mindmapsApi.list()).rejects.toMatchObject({ status: 401, message: SESSION_EXPIRED_MESSAGE });
    expect(useAuthStore.getState().refreshToken).toBeNull();
    useAuthStore.getState().setTokens(saved.access, saved.refresh, saved.user);
  });
});

describe('account deletion', () => {
  it('deletes the account only with its password proof, after which the password no longer signs in', async () => {
    const username = uniqueName('cid');
    const token = authToken();
    await authApi.register(registration(username, token));
    const mine = useAuthStore.getState();
    const saved = { access: mine.accessToken!, refresh: mine.refreshToken!, user: mine.username };
    const login = await authApi.login({ username, auth_token: token });
    useAuthStore.getState().setTokens(login.access_token, login.refresh_token, username);
    // Without the password proof nothing is deleted.
    await expect(authApi.deleteProfile({})).rejects.toMatchObject({ status: 403, code: 'invalid_password' });
    await expect(authApi.deleteProfile({ auth_token: token })).resolves.toBeUndefined();
    await expect(authApi.login({ username, auth_token: token })).rejects.toMatchObject({ status: 401 });
    useAuthStore.getState().setTokens(saved.access, saved.refresh, saved.user);
  });
});
