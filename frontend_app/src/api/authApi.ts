import { pathSegment, queryValue } from './pathSegment';
import { apiClient, apiRequest, refreshAccessToken } from './request';
import type {
  AccountDeletionProof,
  DesktopHandoffResult,
  EnrolFederatedInput,
  KeyBundle,
  LoginInput,
  LoginResult,
  OidcProvider,
  Profile,
  ProfileUpdate,
  RegisterInput,
  RegisterUnlockMethodInput,
  RotateCredentialsInput,
  RotationManifest,
  SaltRecord,
  TokenPair,
  UnlockMethod,
} from './types';

function postWithoutRenewal<T>(path: string, body: unknown): Promise<T> {
  return apiRequest<T>(path, { method: 'POST', body: JSON.stringify(body) }, false);
}

export const authApi = {
  getSalt: (username: string) => apiClient.get<SaltRecord>(`/auth/salt?username=${queryValue(username)}`),
  register: (input: RegisterInput) => apiClient.post<void>('/auth/register', input),
  // A 401 here is the service's answer to a wrong password, never an expired session.
  login: (input: LoginInput) => postWithoutRenewal<LoginResult>('/auth/login', input),
  refreshAccessToken,
  // The tokens themselves are the right to end their session: no renewal, no other proof.
  logout: (tokens: { refresh_token: string; access_token?: string }) =>
    postWithoutRenewal<void>('/auth/logout', tokens),
  getProfile: () => apiClient.get<Profile>('/auth/profile'),
  updateProfile: (update: ProfileUpdate) => apiClient.put<Profile>('/auth/profile', update),
  // The service deletes only with a fresh proof: a stolen session alone cannot end the account.
  deleteProfile: (proof: AccountDeletionProof) =>
    apiRequest<void>('/auth/profile', { method: 'DELETE', body: JSON.stringify(proof) }),
  getKeyBundle: () => apiClient.get<KeyBundle>('/auth/keys'),
  listUnlockMethods: () => apiClient.get<UnlockMethod[]>('/auth/unlock-methods'),
  registerUnlockMethod: (input: RegisterUnlockMethodInput) => apiClient.post<void>('/auth/unlock-methods', input),
  getWrappedMasterKey: (methodId: string) =>
    apiClient.get<{ wrapped_master_key: string }>(`/auth/unlock-methods/${pathSegment(methodId, 'method id')}`),
  revokeUnlockMethod: (methodId: string) =>
    apiClient.delete<void>(`/auth/unlock-methods/${pathSegment(methodId, 'method id')}`),
  getRotationManifest: () => apiClient.get<RotationManifest>('/auth/rotation-manifest'),
  // A wrong current password is a 403 with its own code; a 401 is an expired session, renewed as anywhere.
  rotateCredentials: (input: RotateCredentialsInput) => apiClient.post<TokenPair>('/auth/rotate-credentials', input),
  listOidcProviders: () => apiClient.get<OidcProvider[]>('/oidc/providers'),
  /** The federated sign-in start address of one provider (a navigation, not a request). */
  // The desktop road carries its handoff challenge as a path segment: the sign-in bridge refuses a query string.
  oidcStartPath: (providerId: string, handoffChallenge?: string) =>
    `/oidc/${pathSegment(providerId, 'provider id')}/start` +
    (handoffChallenge === undefined ? '' : `/${pathSegment(handoffChallenge, 'handoff challenge')}`),
  // The verifier proves the code was asked for by this page, not only caught on its way back.
  redeemDesktopHandoff: (code: string, codeVerifier: string) =>
    apiClient.post<DesktopHandoffResult>('/oidc/handoff', { code, code_verifier: codeVerifier }),
  enrolFederatedAccount: (input: EnrolFederatedInput) => apiClient.post<{ username: string }>('/oidc/enrol', input),
};
