import { authApi, type AccountDeletionProof } from '../api';
import { servedArgon2Params } from '../account/auth';
import { deriveAuthToken, deriveMasterKey } from '../crypto';

export const DELETION_TEXTS = {
  providerSignIn:
    'Your account signs in with an identity provider, so no password is asked for here: the deletion needs a sign-in with your provider within the last ten minutes. If it has been longer, sign out and sign in with it again first.',
} as const;

/** The proof a deletion carries: the auth token of the typed password, made here exactly as at sign-in. */
export async function passwordDeletionProof(username: string, password: string): Promise<AccountDeletionProof> {
  const salt = await authApi.getSalt(username);
  const masterKey = await deriveMasterKey(password, salt.argon2_salt, servedArgon2Params(salt.argon2_params));
  return { auth_token: await deriveAuthToken(masterKey) };
}

/**
 * Re-proves the password, then deletes the account on the service. An
 * account without a password (`password` null) is proven by its recent
 * sign-in with its provider, which the service checks itself.
 */
export async function deleteAccount(username: string, password: string | null): Promise<void> {
  await authApi.deleteProfile(password === null ? {} : await passwordDeletionProof(username, password));
}
