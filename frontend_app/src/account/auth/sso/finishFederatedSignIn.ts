import { useCallback } from 'react';
import { useNavigate, type NavigateFunction } from 'react-router-dom';
import { authApi } from '../../../api';
import { startSession } from '../startSession';

export interface FederatedTokens {
  accessToken: string;
  refreshToken: string;
  enrol: boolean;
}

export interface FinishDeps {
  setTokens: (accessToken: string, refreshToken: string | null, username: string | null) => void;
  getProfile: () => Promise<{ username?: string }>;
  navigate: NavigateFunction;
}

/** Ends every federated sign-in: signed in without keys; the lobby's unlock supplies them. */
export async function finishFederatedSignIn(tokens: FederatedTokens, deps: FinishDeps): Promise<void> {
  deps.setTokens(tokens.accessToken, tokens.refreshToken, '');
  if (tokens.enrol) {
    deps.navigate('/sso/finish', { replace: true });
    return;
  }
  try {
    const profile = await deps.getProfile();
    deps.setTokens(tokens.accessToken, tokens.refreshToken, profile.username ?? '');
  } catch {
    // The session keeps an empty user name.
  }
  deps.navigate('/vaults', { replace: true });
}

export function useFinishFederatedSignIn(): (tokens: FederatedTokens) => Promise<void> {
  const navigate = useNavigate();
  return useCallback(
    // The first store of the tokens ends the session they replace.
    (tokens: FederatedTokens) =>
      finishFederatedSignIn(tokens, {
        setTokens: (a, r, u) => startSession(a, r, u),
        getProfile: authApi.getProfile,
        navigate,
      }),
    [navigate],
  );
}
