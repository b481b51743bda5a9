// The session the service client speaks for: it sends the access token,
// renews it with the refresh token, and ends the session when the service
// refuses a renewal. The app's shell registers its auth store here; until
// something is registered, requests go without a token.

export interface ApiSession {
  accessToken(): string | null;
  refreshToken(): string | null;
  setAccessToken(token: string): void;
  /** False where no service session exists to renew (local mode). */
  renews(): boolean;
  /** Signs out: the service refused the refresh token. */
  end(): void;
}

const NO_SESSION: ApiSession = {
  accessToken: () => null,
  refreshToken: () => null,
  setAccessToken: () => undefined,
  renews: () => false,
  end: () => undefined,
};

let current: ApiSession = NO_SESSION;

export function setApiSession(session: ApiSession): void {
  current = session;
}

export function apiSession(): ApiSession {
  return current;
}
