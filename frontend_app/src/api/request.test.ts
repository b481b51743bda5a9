import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, SESSION_EXPIRED_MESSAGE } from './ApiError';
import { authApi } from './authApi';
import { feedbackApi } from './feedbackApi';
import { mindmapsApi } from './mindmapsApi';
import { setServerUrl } from './origin';
import { apiClient, apiRequest, apiRequestBytes, refreshAccessToken } from './request';
import { fakeSession, type FakeSession } from './testing/fakeSession';
import { json, noContent, stubFetch, text, type Reply } from './testing/stubFetch';

let session: FakeSession;

beforeEach(() => {
  session = fakeSession({ accessToken: 'old', refreshToken: 'refresh-1' });
});

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__CBN_DESKTOP__;
  localStorage.clear();
});

const ok = () => json(200, [{ id: 'v1' }]);
const denied = (error = 'Token expired') => json(401, { error });

describe('renewal on 401', () => {
  type Case = {
    name: string;
    replies: Reply[];
    /** What the call settles to: a value, an ApiError message, or a thrown network error. */
    outcome: { value: unknown } | { apiError: string } | { networkError: true };
    signedOut: boolean;
    accessAfter: string | null;
  };
  const cases: Case[] = [
    {
      name: 'renews once and repeats with the new token',
      replies: [denied(), json(200, { access_token: 'new' }), ok()],
      outcome: { value: [{ id: 'v1' }] },
      signedOut: false,
      accessAfter: 'new',
    },
    {
      name: 'a second 401 fails with the service message and keeps the session',
      replies: [denied(), json(200, { access_token: 'new' }), denied('Still not allowed')],
      outcome: { apiError: 'Still not allowed' },
      signedOut: false,
      accessAfter: 'new',
    },
    {
      name: 'a refused renewal signs out',
      replies: [denied(), json(401, { error: 'invalid refresh token' })],
      outcome: { apiError: SESSION_EXPIRED_MESSAGE },
      signedOut: true,
      accessAfter: null,
    },
    {
      name: 'a renewal answer without a token counts as refused',
      replies: [denied(), text(200, '<html>portal</html>')],
      outcome: { apiError: SESSION_EXPIRED_MESSAGE },
      signedOut: true,
      accessAfter: null,
    },
    {
      name: 'a network failure during renewal fails the request and keeps the session',
      replies: [denied(), new TypeError('Failed to fetch')],
      outcome: { networkError: true },
      signedOut: false,
      accessAfter: 'old',
    },
  ];

  it.each(cases)('$name', async ({ replies, outcome, signedOut, accessAfter }) => {
    const { seen } = stubFetch(...replies);
    const settled = await apiClient.get('/mindmaps').then(
      (value) => ({ value }),
      (error: unknown) => ({ error }),
    );
    if ('value' in outcome) expect(settled).toEqual({ value: outcome.value });
    if ('apiError' in outcome) {
      const error = (settled as { error: ApiError }).error;
      expect(error).toBeInstanceOf(ApiError);
      expect(error).toMatchObject({ status: 401, message: outcome.apiError });
    }
    if ('networkError' in outcome) expect((settled as { error: Error }).error).toBeInstanceOf(TypeError);

    expect(session.accessToken).toBe(accessAfter);
    expect(session.refreshToken === null).toBe(signedOut);

    const refresh = seen[1]!;
    expect(refresh.url).toBe('/api/auth/refresh');
    expect(refresh.method).toBe('POST');
    expect(refresh.headers.get('Authorization')).toBeNull();
    expect(JSON.parse(refresh.body as string)).toEqual({ refresh_token: 'refresh-1' });
    if (seen[2]) expect(seen[2].headers.get('Authorization')).toBe('Bearer new');
    expect(seen).toHaveLength(replies.length);
  });

  it.each<[string, () => Promise<unknown>, () => void]>([
    ['no refresh token', () => apiClient.get('/mindmaps'), () => (session.refreshToken = null)],
    ['local mode', () => apiClient.get('/mindmaps'), () => (session.local = true)],
    ['retry false', () => apiRequest('/mindmaps', {}, false), () => {}],
    ['sign-in with a wrong password', () => authApi.login({ username: 'ada', auth_token: 'x' }), () => {}],
  ])('no renewal with %s: the service message stands', async (_name, call, arrange) => {
    arrange();
    const { seen } = stubFetch(denied('Invalid username or password'));
    await expect(call()).rejects.toMatchObject({ status: 401, message: 'Invalid username or password' });
    expect(seen).toHaveLength(1);
    expect(session.accessToken).not.toBeNull();
  });

  it('a password change refused for a wrong current password (403) asks for no renewal', async () => {
    const { seen } = stubFetch(json(403, { error: 'Current password is incorrect', code: 'wrong_password' }));
    await expect(
      authApi.rotateCredentials({
        current_auth_token: 'x',
        new_auth_token: 'y',
        new_argon2_salt: 's',
        new_argon2_params: { m_cost: 1, t_cost: 1, p_cost: 1 },
        new_classical_priv_encrypted: 'a',
        new_pq_priv_encrypted: 'b',
        new_key_version: 2,
        updated_vaults: [],
        updated_attachments: [],
      }),
    ).rejects.toMatchObject({ status: 403, code: 'wrong_password' });
    expect(seen).toHaveLength(1);
    expect(session.accessToken).not.toBeNull();
  });

  it('a renewal that finishes after sign-out does not bring the session back', async () => {
    stubFetch(denied(), () => {
      Object.assign(session, { accessToken: null, refreshToken: null });
      return json(200, { access_token: 'new' });
    });
    await expect(apiClient.get('/mindmaps')).rejects.toMatchObject({ message: SESSION_EXPIRED_MESSAGE });
    expect(session.accessToken).toBeNull();
  });

  it('refreshAccessToken answers false on any failure and never replaces the refresh token', async () => {
    stubFetch(json(200, { access_token: 'fresh', refresh_token: 'ignored' }), new TypeError('offline'), json(500, {}));
    expect(await refreshAccessToken('refresh-1')).toBe(true);
    expect(session).toMatchObject({ accessToken: 'fresh', refreshToken: 'refresh-1' });
    expect(await refreshAccessToken('refresh-1')).toBe(false);
    expect(await refreshAccessToken('refresh-1')).toBe(false);
  });
});

describe('token scope', () => {
  it('sends the token to the API origin only', async () => {
    window.__CBN_DESKTOP__ = {
      invoke: async () => null,
      setZoom: async () => {},
      readClipboardImage: async () => null,
    };
    setServerUrl('https://svc.example.org');
    const { seen } = stubFetch(ok(), ok(), ok(), denied());
    await apiClient.get('/mindmaps');
    await apiClient.get('https://svc.example.org/api/mindmaps');
    await apiClient.get('https://svc.example.org.evil.test/api/mindmaps');
    // a foreign 401 is not our session's business: no renewal, no sign-out
    await expect(apiClient.get('https://other.example/x')).rejects.toMatchObject({ status: 401 });
    expect(seen.map((r) => r.headers.get('Authorization'))).toEqual(['Bearer old', 'Bearer old', null, null]);
    expect(session.refreshToken).toBe('refresh-1');
  });

  it('sends no Authorization header without an access token', async () => {
    session.accessToken = null;
    const { seen } = stubFetch(ok());
    await apiClient.get('/mindmaps');
    expect(seen[0]!.headers.has('Authorization')).toBe(false);
  });
});

describe('answers and errors', () => {
  it.each<[string, Response, { status: number; message: string; code?: string }]>([
    [
      'JSON error body',
      json(409, { error: 'Vault changed elsewhere', code: 'conflict' }, 'Conflict'),
      { status: 409, message: 'Vault changed elsewhere', code: 'conflict' },
    ],
    [
      'body that is not JSON',
      text(502, '<html>bad gateway</html>', 'Bad Gateway'),
      { status: 502, message: 'Bad Gateway' },
    ],
    ['JSON without error', json(403, { detail: 'x' }, 'Forbidden'), { status: 403, message: 'Forbidden' }],
    ['no status text either (HTTP/2)', text(500, ''), { status: 500, message: 'Request failed with status 500' }],
    [
      'success that is not JSON',
      text(200, 'hello'),
      { status: 200, message: 'The service sent an answer that could not be read' },
    ],
  ])('%s', async (_name, reply, expected) => {
    stubFetch(reply);
    const error = await apiClient.get('/mindmaps').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ name: 'ApiError', ...expected });
    if (!expected.code) expect((error as ApiError).code).toBeUndefined();
  });

  it('a 204 answers no value', async () => {
    stubFetch(noContent());
    await expect(mindmapsApi.delete('v1')).resolves.toBeUndefined();
  });

  it('bytes come back raw, sent without a content type', async () => {
    const { seen } = stubFetch(new Response(new Uint8Array([1, 2, 3])));
    expect(Array.from(await apiRequestBytes('/mindmaps/v1/blob'))).toEqual([1, 2, 3]);
    expect(seen[0]!.headers.has('Content-Type')).toBe(false);
  });

  it('JSON bodies are typed as JSON, forms get no content type, caller headers win', async () => {
    const { seen } = stubFetch(noContent(), noContent(), noContent(), noContent());
    await apiClient.put('/mindmaps/v1/meta', { vault_color: '#fff' });
    await feedbackApi.submitAuthenticated({ message: 'hi', subject: 'S' }, [new File(['x'], 'a.txt')]);
    await apiClient.postBytes('/auth/brand/logo', new Uint8Array([7]), 'image/png');
    await apiRequest('/x', { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: 'x' });
    expect(seen.map((r) => r.headers.get('Content-Type'))).toEqual([
      'application/json',
      null,
      'image/png',
      'text/plain',
    ]);
    const form = seen[1]!.body as FormData;
    expect([...form.keys()]).toEqual(['subject', 'message', 'files']);
    expect((form.get('files') as File).name).toBe('a.txt');
  });
});

describe('endpoint addresses', () => {
  it('encodes ids as one segment and refuses dot segments before any request', async () => {
    const { seen } = stubFetch(json(200, {}), json(200, []));
    await mindmapsApi.get('a/b?c');
    await mindmapsApi.listVersions('v 1');
    expect(seen.map((r) => r.url)).toEqual(['/api/mindmaps/a%2Fb%3Fc', '/api/mindmaps/v%201/versions']);
    expect(() => mindmapsApi.delete('..')).toThrow('Invalid vault id');
    expect(() => mindmapsApi.deleteVersion('v1', '.')).toThrow('Invalid version id');
    expect(seen).toHaveLength(2);
  });

  it('asks for a stored version by query and the salt by encoded user name', async () => {
    const { seen } = stubFetch(new Response(new Uint8Array(0)), json(200, {}));
    await mindmapsApi.downloadBlob('v1', 'ver/1&x');
    await authApi.getSalt('ada lovelace&co');
    expect(seen.map((r) => r.url)).toEqual([
      '/api/mindmaps/v1/blob?version_id=ver%2F1%26x',
      '/api/auth/salt?username=ada%20lovelace%26co',
    ]);
  });
});
