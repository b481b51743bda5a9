import './clientEnvironment';
import { authApi, setServerUrl } from '../../src/api';
import { useAuthStore } from '../../src/shell';
import { startService, type StartServiceOptions } from '../harness/service';
import { authToken, registration, uniqueName } from './material';

export interface ServiceSession {
  origin: string;
  username: string;
  token: string;
  stop: () => Promise<void>;
}

/** Starts a fresh service, points the client at it, and signs a new account in. */
export async function startSignedIn(options: StartServiceOptions = {}): Promise<ServiceSession> {
  const service = await startService(options);
  setServerUrl(service.origin);
  const username = uniqueName('ada');
  const token = authToken();
  await authApi.register(registration(username, token));
  const login = await authApi.login({ username, auth_token: token });
  useAuthStore.getState().setTokens(login.access_token, login.refresh_token, username);
  return { origin: service.origin, username, token, stop: () => Promise.resolve(service.stop()) };
}
