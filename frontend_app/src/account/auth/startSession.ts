import { authApi } from '../../api';
import { useAuthStore } from '../../shell';

export interface SessionDeps {
  current: () => { accessToken: string | null; refreshToken: string | null };
  setTokens: (accessToken: string, refreshToken: string | null, username: string | null) => void;
  endSession: (tokens: { refresh_token: string; access_token?: string }) => Promise<unknown>;
}

const storeDeps: SessionDeps = {
  current: () => useAuthStore.getState(),
  setTokens: (accessToken, refreshToken, username) =>
    useAuthStore.getState().setTokens(accessToken, refreshToken, username),
  endSession: (tokens) => authApi.logout(tokens),
};

/**
 * Keeps the tokens of a new sign-in, and ends at the service the session they
 * replace: its refresh token would otherwise stay good for its whole life,
 * though nothing here uses it any more. The new session does not wait for
 * that, and a service that cannot be reached leaves only the old token to
 * expire.
 */
export function startSession(
  accessToken: string,
  refreshToken: string | null,
  username: string | null,
  deps: SessionDeps = storeDeps,
): void {
  const previous = deps.current();
  deps.setTokens(accessToken, refreshToken, username);
  if (!previous.refreshToken || previous.refreshToken === refreshToken) return;
  const ended: { refresh_token: string; access_token?: string } = { refresh_token: previous.refreshToken };
  if (previous.accessToken && previous.accessToken !== accessToken) ended.access_token = previous.accessToken;
  deps.endSession(ended).catch(() => {});
}
