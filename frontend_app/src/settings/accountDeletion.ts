import { authApi, type AccountDeletionProof } from '../api';
import { servedArgon2Params } from '../auth';
import { deriveAuthToken, deriveMasterKey } from '../crypto';

/** The proof a deletion carries: the auth token of the typed password, made here exactly as at sign-in. */
export async function passwordDeletionProof(username: string, password: string): Promise<AccountDeletionProof> {
  const salt = await authApi.getSalt(username);
  const masterKey = await deriveMasterKey(password, salt.argon2_salt, servedArgon2Params(salt.argon2_params));
  return { auth_token: await deriveAuthToken(masterKey) };
}

/** Re-proves the password, then deletes the account on the service. */
export async function deleteAccount(username: string, password: string): Promise<void> {
  await authApi.deleteProfile(await passwordDeletionProof(username, password));
}
