import { describe, expect, it, vi } from 'vitest';
import { startSession, type SessionDeps } from './startSession';

function deps(accessToken: string | null, refreshToken: string | null, ending: Promise<unknown> = Promise.resolve()) {
  const state = { accessToken, refreshToken, username: null as string | null };
  const endSession = vi.fn<SessionDeps['endSession']>(() => ending);
  const d: SessionDeps = {
    current: () => ({ ...state }),
    setTokens: (a, r, u) => Object.assign(state, { accessToken: a, refreshToken: r, username: u }),
    endSession,
  };
  return { d, state, endSession };
}

describe('a new session', () => {
  it.each<[string, string | null, string | null, unknown]>([
    [
      'ends the session it replaces, with both its tokens',
      'old-at',
      'old-rt',
      { refresh_token: 'old-rt', access_token: 'old-at' },
    ],
    ['ends a replaced session that had only its refresh token left', null, 'old-rt', { refresh_token: 'old-rt' }],
    ['ends nothing when nobody was signed in', null, null, null],
    // A federated sign-in stores the same tokens again once it knows the user name.
    ['ends nothing when the tokens are the same session', 'new-at', 'new-rt', null],
  ])('%s', (_name, oldAccess, oldRefresh, ended) => {
    const { d, state, endSession } = deps(oldAccess, oldRefresh);
    startSession('new-at', 'new-rt', 'ada', d);
    expect(state).toEqual({ accessToken: 'new-at', refreshToken: 'new-rt', username: 'ada' });
    if (ended === null) expect(endSession).not.toHaveBeenCalled();
    else expect(endSession.mock.calls).toEqual([[ended]]);
  });

  it('is kept when the service cannot end the old one', async () => {
    const failing = Promise.reject(new Error('offline'));
    const { d, state } = deps('old-at', 'old-rt', failing);
    startSession('new-at', 'new-rt', 'ada', d);
    await failing.catch(() => {});
    expect(state.refreshToken).toBe('new-rt');
  });
});
