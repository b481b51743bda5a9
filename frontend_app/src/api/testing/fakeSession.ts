import { setApiSession } from '../session';

export interface FakeSession {
  accessToken: string | null;
  refreshToken: string | null;
  /** A local profile: nothing to renew. */
  local: boolean;
}

/** A session in a plain object, registered with the client; a refused renewal empties it. */
export function fakeSession(start: Partial<FakeSession> = {}): FakeSession {
  const session: FakeSession = { accessToken: null, refreshToken: null, local: false, ...start };
  setApiSession({
    accessToken: () => session.accessToken,
    refreshToken: () => session.refreshToken,
    setAccessToken: (token) => {
      session.accessToken = token;
    },
    renews: () => !session.local,
    end: () => {
      session.accessToken = null;
      session.refreshToken = null;
    },
  });
  return session;
}
