import { setApiSession } from '../../api';
import type { SessionKeys } from '../../crypto';
import { previewMemoryCache } from '../previewMemoryCache';
import { runSignOutHooks } from '../signOutHooks';
import { AUTH_STORE_KEY } from '../storageKeys';
import { useModeStore } from './modeStore';
import { createPersistedStore } from './persistedStore';

export { AUTH_STORE_KEY };

export interface AuthState {
  accessToken: string | null;
  refreshToken: string | null;
  username: string | null;
  /** Memory only: never written to storage. */
  sessionKeys: SessionKeys | null;
  setTokens: (accessToken: string, refreshToken: string | null, username: string | null) => void;
  setAccessToken: (accessToken: string | null) => void;
  setSessionKeys: (keys: SessionKeys | null) => void;
  logout: () => void;
  isAuthenticated: () => boolean;
  hasSessionKeys: () => boolean;
}

export function createAuthStore() {
  return createPersistedStore<AuthState>({ key: AUTH_STORE_KEY, memoryOnly: ['sessionKeys'] }, (set, get) => ({
    accessToken: null,
    refreshToken: null,
    username: null,
    sessionKeys: null,
    setTokens: (accessToken, refreshToken, username) => set({ accessToken, refreshToken, username }),
    setAccessToken: (accessToken) => set({ accessToken }),
    setSessionKeys: (sessionKeys) => set({ sessionKeys }),
    logout: () => {
      previewMemoryCache.clear();
      runSignOutHooks();
      set({ accessToken: null, refreshToken: null, username: null, sessionKeys: null });
    },
    // A local-mode session has no token: the user name with unlocked keys counts.
    isAuthenticated: () => {
      const { accessToken, username, sessionKeys } = get();
      return Boolean(accessToken) || (Boolean(username) && sessionKeys !== null);
    },
    hasSessionKeys: () => get().sessionKeys !== null,
  }));
}

export const useAuthStore = createAuthStore();

// The service client speaks for this store's session: it sends its token,
// renews into it, and signs it out when the service refuses a renewal. A
// local profile has no service session to renew.
setApiSession({
  accessToken: () => useAuthStore.getState().accessToken,
  refreshToken: () => useAuthStore.getState().refreshToken,
  setAccessToken: (token) => useAuthStore.getState().setAccessToken(token),
  renews: () => useModeStore.getState().mode !== 'local',
  end: () => useAuthStore.getState().logout(),
});
