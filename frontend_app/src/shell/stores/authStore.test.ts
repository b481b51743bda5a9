import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiClient } from '../../api';
import { json, stubFetch } from '../../api/testing/stubFetch';
import type { SessionKeys } from '../../crypto';
import { previewMemoryCache } from '../previewMemoryCache';
import { onSignOut } from '../signOutHooks';
import { AUTH_STORE_KEY, createAuthStore, useAuthStore } from './authStore';
import { useModeStore } from './modeStore';

const keys: SessionKeys = {
  masterKey: new Uint8Array([1]),
  classicalPrivKey: new Uint8Array([2]),
  classicalPubKey: new Uint8Array([3]),
  pqPrivKey: new Uint8Array([4]),
  pqPubKey: new Uint8Array([5]),
};

beforeEach(() => localStorage.clear());

describe('AuthStore.isAuthenticated', () => {
  it.each([
    ['nothing', {}, false],
    ['an access token', { accessToken: 't' }, true],
    ['an empty access token', { accessToken: '' }, false],
    ['a user name with session keys, no token', { username: 'ann', sessionKeys: keys }, true],
    ['a user name alone', { username: 'ann' }, false],
    ['session keys without a user name', { sessionKeys: keys }, false],
  ])('%s -> %s', (_name, fields, expected) => {
    const store = createAuthStore();
    store.setState(fields);
    expect(store.getState().isAuthenticated()).toBe(expected);
  });
});

describe('AuthStore', () => {
  it('keeps tokens and the user name across a reload but never the session keys', () => {
    const first = createAuthStore();
    first.getState().setTokens('access', 'refresh', 'ann');
    first.getState().setSessionKeys(keys);
    expect(first.getState().hasSessionKeys()).toBe(true);
    expect(JSON.parse(localStorage.getItem(AUTH_STORE_KEY)!)).toEqual({
      state: { accessToken: 'access', refreshToken: 'refresh', username: 'ann' },
      version: 0,
    });
    const reloaded = createAuthStore();
    expect(reloaded.getState()).toMatchObject({ accessToken: 'access', username: 'ann', sessionKeys: null });
  });

  it('logout empties the preview cache, runs the hooks in order despite a failing one, then clears the session', () => {
    const store = createAuthStore();
    store.getState().setTokens('a', 'r', 'ann');
    store.getState().setSessionKeys(keys);
    previewMemoryCache.replace({ v1: { dark: 'snapshot' } });
    const seen: string[] = [];
    const removers = [
      onSignOut(() => seen.push(`first, cache ${Object.keys(previewMemoryCache.get()).length}`)),
      onSignOut(() => {
        throw new Error('broken hook');
      }),
      onSignOut(() => seen.push(`third, token ${store.getState().accessToken}`)),
    ];
    const quiet = console.error;
    console.error = () => {};
    try {
      store.getState().logout();
    } finally {
      console.error = quiet;
      removers.forEach((remove) => remove());
    }
    expect(seen).toEqual(['first, cache 0', 'third, token a']);
    expect(store.getState()).toMatchObject({
      accessToken: null,
      refreshToken: null,
      username: null,
      sessionKeys: null,
    });
  });

  it('a removed sign-out hook no longer runs', () => {
    let runs = 0;
    const remove = onSignOut(() => (runs += 1));
    remove();
    createAuthStore().getState().logout();
    expect(runs).toBe(0);
  });
});

describe('the auth store as the service client session', () => {
  beforeEach(() => {
    useAuthStore.setState({ accessToken: 'old', refreshToken: 'r1', username: 'ada', sessionKeys: null });
    useModeStore.setState({ mode: null });
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    {
      name: 'sends its token and keeps the renewed one',
      mode: null,
      replies: [json(401, {}), json(200, { access_token: 'new' }), json(200, [])],
      tokens: ['Bearer old', null, 'Bearer new'],
      after: { accessToken: 'new', refreshToken: 'r1', username: 'ada' },
    },
    {
      name: 'is signed out when the service refuses the renewal',
      mode: null,
      replies: [json(401, {}), json(401, {})],
      tokens: ['Bearer old', null],
      after: { accessToken: null, refreshToken: null, username: null },
    },
    {
      name: 'renews nothing for a local profile',
      mode: 'local' as const,
      replies: [json(401, { error: 'No session' })],
      tokens: ['Bearer old'],
      after: { accessToken: 'old', refreshToken: 'r1', username: 'ada' },
    },
  ])('$name', async ({ mode, replies, tokens, after }) => {
    useModeStore.setState({ mode });
    const { seen } = stubFetch(...replies);
    await apiClient.get('/mindmaps').catch(() => undefined);
    expect(seen.map((r) => r.headers.get('Authorization'))).toEqual(tokens);
    expect(useAuthStore.getState()).toMatchObject(after);
  });
});
