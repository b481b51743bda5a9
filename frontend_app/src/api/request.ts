import { ApiError, apiErrorFromResponse, SESSION_EXPIRED_MESSAGE } from './ApiError';
import { apiBase, isApiAddress, resolveApiUrl } from './origin';
import { apiSession } from './session';

type Answer = 'json' | 'bytes';

type RenewalOutcome =
  /** A new access token is stored. */
  | 'renewed'
  /** The service answered and refused the refresh token. */
  | 'refused'
  /** The session changed while the renewal ran (signed out or another sign-in): not ours to end. */
  | 'superseded';

class RenewalUnreachable extends Error {
  constructor(override readonly cause: unknown) {
    super(cause instanceof Error ? cause.message : String(cause));
  }
}

/**
 * One renewal. A network failure throws RenewalUnreachable so that the caller
 * keeps the session: a dropped connection is no reason to close an open editor.
 */
async function renew(refreshToken: string): Promise<RenewalOutcome> {
  let res: Response;
  try {
    res = await fetch(`${apiBase()}/auth/refresh`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ refresh_token: refreshToken }),
    });
  } catch (cause) {
    throw new RenewalUnreachable(cause);
  }
  if (!res.ok) return 'refused';
  let accessToken: unknown;
  try {
    accessToken = ((await res.json()) as { access_token?: unknown } | null)?.access_token;
  } catch {
    return 'refused';
  }
  if (typeof accessToken !== 'string' || accessToken === '') return 'refused';
  if (apiSession().refreshToken() !== refreshToken) return 'superseded';
  apiSession().setAccessToken(accessToken);
  return 'renewed';
}

/** Renews the access token; true when a new one was stored. */
export async function refreshAccessToken(refreshToken: string): Promise<boolean> {
  try {
    return (await renew(refreshToken)) === 'renewed';
  } catch {
    return false;
  }
}

function buildHeaders(init: RequestInit, answer: Answer, withToken: boolean): Headers {
  const headers = new Headers();
  const isForm = typeof FormData !== 'undefined' && init.body instanceof FormData;
  if (answer === 'json' && !isForm) headers.set('Content-Type', 'application/json');
  const token = apiSession().accessToken();
  if (withToken && token) headers.set('Authorization', `Bearer ${token}`);
  new Headers(init.headers).forEach((value, name) => headers.set(name, value));
  return headers;
}

async function send(path: string, init: RequestInit, retry: boolean, answer: Answer): Promise<unknown> {
  const url = resolveApiUrl(path);
  const toApi = isApiAddress(url);
  const res = await fetch(url, { ...init, headers: buildHeaders(init, answer, toApi) });

  if (res.status === 401 && retry && toApi && apiSession().renews()) {
    const refreshToken = apiSession().refreshToken();
    if (refreshToken) {
      let outcome: RenewalOutcome;
      try {
        outcome = await renew(refreshToken);
      } catch (error) {
        if (error instanceof RenewalUnreachable) throw error.cause;
        throw error;
      }
      if (outcome === 'renewed') return send(path, init, false, answer);
      if (outcome === 'refused') apiSession().end();
      throw new ApiError(401, SESSION_EXPIRED_MESSAGE);
    }
  }

  if (!res.ok) throw await apiErrorFromResponse(res, `Request failed with status ${res.status}`);
  if (answer === 'bytes') return res.status === 204 ? new Uint8Array(0) : new Uint8Array(await res.arrayBuffer());
  if (res.status === 204) return undefined;
  const text = await res.text();
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw new ApiError(res.status, 'The service sent an answer that could not be read');
  }
}

/**
 * One JSON request with the session's token. A 401 is renewed once with the
 * refresh token and the request repeated; `retry` false turns that off (the
 * sign-in forms, where a 401 is the service's answer to a wrong password).
 */
export function apiRequest<T = unknown>(path: string, init: RequestInit = {}, retry = true): Promise<T> {
  return send(path, init, retry, 'json') as Promise<T>;
}

/** As apiRequest, answering the raw body bytes and adding no content type. */
export function apiRequestBytes(path: string, init: RequestInit = {}, retry = true): Promise<Uint8Array> {
  return send(path, init, retry, 'bytes') as Promise<Uint8Array>;
}

function jsonBody(body: unknown): RequestInit['body'] {
  return body === undefined ? undefined : JSON.stringify(body);
}

/**
 * Request body bytes, as a blob: Chromium sends a blob from the browser
 * process, while a byte array is pumped from the page's main thread, which
 * then stands still for the whole upload (over a second for a large map).
 */
export function bytesBody(bytes: Uint8Array): BodyInit {
  return new Blob([bytes as Uint8Array<ArrayBuffer>]);
}

export const apiClient = {
  get: <T = unknown>(path: string) => apiRequest<T>(path, { method: 'GET' }),
  getBytes: (path: string) => apiRequestBytes(path, { method: 'GET' }),
  post: <T = unknown>(path: string, body?: unknown) => apiRequest<T>(path, { method: 'POST', body: jsonBody(body) }),
  put: <T = unknown>(path: string, body?: unknown) => apiRequest<T>(path, { method: 'PUT', body: jsonBody(body) }),
  patch: <T = unknown>(path: string, body?: unknown) => apiRequest<T>(path, { method: 'PATCH', body: jsonBody(body) }),
  postBytes: <T = unknown>(
    path: string,
    bytes: Uint8Array,
    contentType = 'application/octet-stream',
    headers: Record<string, string> = {},
  ) => {
    // A Headers object, so that a "content-type" spelled in lower case replaces ours instead of doubling it.
    const merged = new Headers({ 'Content-Type': contentType });
    new Headers(headers).forEach((value, name) => merged.set(name, value));
    return apiRequest<T>(path, { method: 'POST', body: bytesBody(bytes), headers: merged });
  },
  postForm: <T = unknown>(path: string, form: FormData) => apiRequest<T>(path, { method: 'POST', body: form }),
  delete: <T = unknown>(path: string) => apiRequest<T>(path, { method: 'DELETE' }),
};
