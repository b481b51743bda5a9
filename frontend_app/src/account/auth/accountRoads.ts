// The two password roads into an account. Nothing is written to the session
// here: the pages do that once every step has succeeded.
import { authApi, DEFAULT_API_ORIGIN, setServerUrl, type RegisterInput, type TokenPair } from '../../api';
import {
  bytesToBase64,
  DEFAULT_ARGON2_PARAMS,
  deriveAuthToken,
  deriveMasterKey,
  generateKeyPairs,
  importAesKey,
  randomBytes,
  sealBytes,
  type SessionKeys,
} from '../../crypto';
import { isDesktopShell } from '../../shell';
import { servedArgon2Params } from './argon2Bounds';
import { openKeyBundle } from './openKeyBundle';

export const REGISTRATION_SALT_BYTES = 16;

export interface OpenedAccount {
  tokens: TokenPair;
  keys: SessionKeys;
}

export async function signInWithPassword(username: string, password: string): Promise<OpenedAccount> {
  // A desktop password sign-in always goes to the built-in service.
  if (isDesktopShell()) setServerUrl(DEFAULT_API_ORIGIN);
  const salt = await authApi.getSalt(username);
  const masterKey = await deriveMasterKey(password, salt.argon2_salt, servedArgon2Params(salt.argon2_params));
  const authToken = await deriveAuthToken(masterKey);
  const answer = await authApi.login({ username, auth_token: authToken });
  const keys = await openKeyBundle(masterKey, answer);
  return { tokens: { access_token: answer.access_token, refresh_token: answer.refresh_token }, keys };
}

export interface NewAccountMaterial {
  body: RegisterInput;
  authToken: string;
  keys: SessionKeys;
}

/** Everything a new account sends, made from the password on this machine. */
export async function makeAccountMaterial(
  username: string,
  password: string,
  captchaAnswer: string,
): Promise<NewAccountMaterial> {
  const salt = bytesToBase64(randomBytes(REGISTRATION_SALT_BYTES));
  const params = { ...DEFAULT_ARGON2_PARAMS };
  const masterKey = await deriveMasterKey(password, salt, params);
  const authToken = await deriveAuthToken(masterKey);
  const pairs = generateKeyPairs();
  const sealingKey = await importAesKey(masterKey);
  const classicalSealed = await sealBytes(sealingKey, pairs.classical.privateKey);
  const pqSealed = await sealBytes(sealingKey, pairs.pq.secretKey);
  const body: RegisterInput = {
    username,
    auth_token: authToken,
    argon2_salt: salt,
    argon2_params: params,
    classical_public_key: bytesToBase64(pairs.classical.publicKey),
    pq_public_key: bytesToBase64(pairs.pq.publicKey),
    classical_priv_encrypted: bytesToBase64(classicalSealed),
    pq_priv_encrypted: bytesToBase64(pqSealed),
  };
  if (captchaAnswer !== '') body.turnstile_token = captchaAnswer;
  const keys: SessionKeys = {
    masterKey,
    classicalPrivKey: pairs.classical.privateKey,
    classicalPubKey: pairs.classical.publicKey,
    pqPrivKey: pairs.pq.secretKey,
    pqPubKey: pairs.pq.publicKey,
  };
  return { body, authToken, keys };
}

export async function registerAccount(
  username: string,
  password: string,
  captchaAnswer: string,
): Promise<OpenedAccount> {
  const material = await makeAccountMaterial(username, password, captchaAnswer);
  await authApi.register(material.body);
  const answer = await authApi.login({ username, auth_token: material.authToken });
  return { tokens: { access_token: answer.access_token, refresh_token: answer.refresh_token }, keys: material.keys };
}
