import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  ApiError,
  authApi,
  DEFAULT_API_ORIGIN,
  normalizeOrigin,
  SERVER_URL_KEY,
  type LoginResult,
  type RegisterInput,
} from '../../api';
import { base64ToBytes, deriveAuthToken, deriveMasterKey } from '../../crypto';
import { registerAccount, signInWithPassword } from './accountRoads';
import { PeerCheckError } from './argon2Bounds';
import { PEER_CHECK_MESSAGES } from './messages';
import { publicKeysMatch } from './keyMatch';

const PASSWORD = 'correct horse battery';

afterEach(() => vi.restoreAllMocks());

/** Registers through stubbed calls and answers what the service would have been sent. */
async function register(captchaAnswer = '') {
  const register = vi.spyOn(authApi, 'register').mockResolvedValue(undefined);
  const login = vi.spyOn(authApi, 'login').mockResolvedValue({ access_token: 'a', refresh_token: 'r' } as LoginResult);
  const account = await registerAccount('ada', PASSWORD, captchaAnswer);
  return { body: register.mock.calls.at(-1)![0] as RegisterInput, login, account };
}

function loginAnswer(body: RegisterInput): LoginResult {
  const { classical_public_key, pq_public_key, classical_priv_encrypted, pq_priv_encrypted } = body;
  return {
    access_token: 'a',
    refresh_token: 'r',
    classical_public_key,
    pq_public_key,
    classical_priv_encrypted,
    pq_priv_encrypted,
  };
}

describe('registerAccount', () => {
  it('sends only derived and sealed material, in the sizes the service stores', async () => {
    const { body, login, account } = await register();
    expect(Object.keys(body).sort()).toEqual(
      [
        'argon2_params',
        'argon2_salt',
        'auth_token',
        'classical_priv_encrypted',
        'classical_public_key',
        'pq_priv_encrypted',
        'pq_public_key',
        'username',
      ].sort(),
    );
    expect(body.username).toBe('ada');
    expect(base64ToBytes(body.argon2_salt)).toHaveLength(16);
    expect(body.argon2_params).toEqual({ m_cost: 65536, t_cost: 3, p_cost: 4 });
    expect(base64ToBytes(body.classical_public_key)).toHaveLength(32);
    expect(base64ToBytes(body.pq_public_key)).toHaveLength(1184);
    expect(base64ToBytes(body.classical_priv_encrypted)).toHaveLength(60);
    expect(base64ToBytes(body.pq_priv_encrypted)).toHaveLength(2428);
    expect(JSON.stringify(body)).not.toContain(PASSWORD);

    // The token is the one the password derives, and sign-in uses the same.
    const masterKey = await deriveMasterKey(PASSWORD, body.argon2_salt, body.argon2_params);
    expect(body.auth_token).toBe(await deriveAuthToken(masterKey));
    expect(login).toHaveBeenCalledWith({ username: 'ada', auth_token: body.auth_token });
    expect(account.keys.masterKey).toEqual(masterKey);
    expect(publicKeysMatch(account.keys)).toBe(true);
    expect(account.tokens).toEqual({ access_token: 'a', refresh_token: 'r' });
  });

  it('sends the captcha answer only when there is one', async () => {
    const { body } = await register('answer-1');
    expect(body.turnstile_token).toBe('answer-1');
  });

  it('a sign-in failure after the account was made reaches the caller', async () => {
    vi.spyOn(authApi, 'register').mockResolvedValue(undefined);
    vi.spyOn(authApi, 'login').mockRejectedValue(new ApiError(429, 'Too many attempts'));
    await expect(registerAccount('ada', PASSWORD, '')).rejects.toThrow('Too many attempts');
  });
});

describe('signInWithPassword', () => {
  it('inside the desktop host first points the client back at the built-in service', async () => {
    localStorage.setItem(SERVER_URL_KEY, 'https://elsewhere.example');
    window.__CBN_DESKTOP__ = {} as NonNullable<typeof window.__CBN_DESKTOP__>;
    const salt = vi.spyOn(authApi, 'getSalt').mockRejectedValue(new ApiError(503, 'Service unavailable'));
    try {
      await expect(signInWithPassword('ada', PASSWORD)).rejects.toThrow('Service unavailable');
      expect(localStorage.getItem(SERVER_URL_KEY)).toBe(normalizeOrigin(DEFAULT_API_ORIGIN));
      expect(salt).toHaveBeenCalledWith('ada');
    } finally {
      delete window.__CBN_DESKTOP__;
      localStorage.removeItem(SERVER_URL_KEY);
    }
  });

  it('opens the account registered with the same password', async () => {
    const { body } = await register();
    vi.restoreAllMocks();
    vi.spyOn(authApi, 'getSalt').mockResolvedValue({
      argon2_salt: body.argon2_salt,
      argon2_params: body.argon2_params,
    });
    const login = vi.spyOn(authApi, 'login').mockResolvedValue(loginAnswer(body));
    const { keys, tokens } = await signInWithPassword('ada', PASSWORD);
    expect(login).toHaveBeenCalledWith({ username: 'ada', auth_token: body.auth_token });
    expect(base64ToBytes(body.classical_public_key)).toEqual(keys.classicalPubKey);
    expect(tokens).toEqual({ access_token: 'a', refresh_token: 'r' });
  });

  it('stops before deriving when the service asks for weak parameters', async () => {
    vi.spyOn(authApi, 'getSalt').mockResolvedValue({
      argon2_salt: 'AAAAAAAAAAAAAAAAAAAAAA==',
      argon2_params: { m_cost: 1024, t_cost: 1, p_cost: 1 },
    });
    const login = vi.spyOn(authApi, 'login');
    await expect(signInWithPassword('ada', PASSWORD)).rejects.toThrow(
      new PeerCheckError(PEER_CHECK_MESSAGES.argon2Params),
    );
    expect(login).not.toHaveBeenCalled();
  });

  it("refuses a login answer that carries someone else's public key", async () => {
    const { body } = await register();
    const other = (await register()).body;
    vi.restoreAllMocks();
    vi.spyOn(authApi, 'getSalt').mockResolvedValue({
      argon2_salt: body.argon2_salt,
      argon2_params: body.argon2_params,
    });
    vi.spyOn(authApi, 'login').mockResolvedValue({
      ...loginAnswer(body),
      classical_public_key: other.classical_public_key,
    });
    await expect(signInWithPassword('ada', PASSWORD)).rejects.toThrow(
      new PeerCheckError(PEER_CHECK_MESSAGES.keyMismatch),
    );
  });
});
