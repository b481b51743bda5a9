// The road of a password change: what is read, what is committed, and what the
// user is told happened. Only the commit (service or local) changes anything.
import { errorText } from '../../../shared';
import { ApiError, type RotationManifest, type TokenPair } from '../../../api';
import type { LocalProfile, LocalVaultMeta, RotatedVaultEntry } from '../../../desktop';
import { MIN_PASSWORD_LENGTH } from '../registrationChecks';
import { computePasswordRotation, WrongPasswordError, type PasswordRotation } from './computePasswordRotation';
import { ROTATION_MESSAGES as M } from './rotationMessages';

export interface PasswordForm {
  current: string;
  next: string;
  repeat: string;
}

/** The first failing check of the form; the minimum is registration's. */
export function passwordFormError(form: PasswordForm): string | null {
  if (form.current === '') return M.currentRequired;
  if (form.next.length < MIN_PASSWORD_LENGTH) return M.newTooShort(MIN_PASSWORD_LENGTH);
  if (form.next === form.current) return M.mustDiffer;
  if (form.next !== form.repeat) return M.mismatch;
  return null;
}

export interface ServiceRoads {
  getRotationManifest: () => Promise<RotationManifest>;
  rotateCredentials: (input: ReturnType<typeof commitBody>) => Promise<TokenPair>;
  getSalt: (username: string) => Promise<{ argon2_salt: string }>;
}

export interface LocalRoads {
  getLocalProfile: () => Promise<LocalProfile | null>;
  listLocalVaults: () => Promise<LocalVaultMeta[]>;
  applyLocalPasswordRotation: (profile: LocalProfile, vaults: RotatedVaultEntry[]) => Promise<unknown>;
  rotateLobbyKey: (oldMaster: Uint8Array, newMaster: Uint8Array, username: string) => Promise<void>;
}

export interface SessionView {
  username: string | null;
  masterKey: Uint8Array | null;
  /** Stores the new master key (when keys are held) and the commit's tokens. */
  takeUp: (newMasterKey: Uint8Array, tokens: TokenPair | null) => void;
}

export type Outcome =
  /** rememberAgain: the service forgot every remembered device, so this one may be offered again. */
  | { kind: 'done'; warnings: string[]; rememberAgain?: boolean }
  | { kind: 'committed' }
  | { kind: 'failed'; message: string };

export function commitBody(rotation: PasswordRotation) {
  return {
    current_auth_token: rotation.currentAuthToken,
    new_auth_token: rotation.newAuthToken,
    new_argon2_salt: rotation.newProfile.argon2_salt,
    new_argon2_params: rotation.newProfile.argon2_params,
    new_classical_priv_encrypted: rotation.newProfile.classical_priv_encrypted,
    new_pq_priv_encrypted: rotation.newProfile.pq_priv_encrypted,
    new_key_version: rotation.newProfile.key_version,
    updated_vaults: rotation.updatedVaults,
    updated_attachments: rotation.updatedAttachments,
  };
}

const messageOf = (error: unknown) => errorText(error, String(error));

/** The service's own refusal of the old password's proof, told by its code. */
export const WRONG_PASSWORD_CODE = 'wrong_password';
/** An account without a password needs a recent sign-in with its provider instead. */
export const REAUTH_REQUIRED_CODE = 'reauth_required';

function nothingChanged(error: unknown): Outcome {
  if (error instanceof WrongPasswordError) return { kind: 'failed', message: M.wrongPassword };
  if (error instanceof ApiError && error.code === WRONG_PASSWORD_CODE)
    return { kind: 'failed', message: M.wrongPassword };
  if (error instanceof ApiError && error.code === REAUTH_REQUIRED_CODE)
    return { kind: 'failed', message: M.providerSignIn };
  return { kind: 'failed', message: M.nothingChanged(messageOf(error)) };
}

/** A service that answered with a refusal kept everything; only a lost answer leaves it open. */
function answerWasLost(error: unknown): boolean {
  return !(error instanceof ApiError) || error.status >= 500;
}

export async function changePasswordOnService(
  form: PasswordForm,
  roads: ServiceRoads,
  session: SessionView,
  progress: (line: string) => void,
): Promise<Outcome> {
  let rotation: PasswordRotation;
  let oldSalt: string;
  try {
    progress(M.fetching);
    const manifest = await roads.getRotationManifest();
    oldSalt = manifest.argon2_salt;
    progress(M.verifying(manifest.vaults.length, manifest.attachments.length));
    rotation = await computePasswordRotation(
      form.current,
      form.next,
      {
        username: session.username ?? '',
        argon2_salt: manifest.argon2_salt,
        argon2_params: manifest.argon2_params,
        classical_public_key: '',
        pq_public_key: '',
        classical_priv_encrypted: manifest.classical_priv_encrypted,
        pq_priv_encrypted: manifest.pq_priv_encrypted,
        key_version: manifest.key_version,
        created_at: '',
      },
      manifest.vaults.map((v) => ({
        id: v.id,
        title_encrypted: v.title_encrypted,
        vault_note_encrypted: v.vault_note_encrypted,
      })),
      manifest.attachments,
    );
  } catch (error) {
    // Nothing was sent yet.
    return nothingChanged(error);
  }

  progress(M.applying);
  let tokens: TokenPair;
  try {
    tokens = await roads.rotateCredentials(commitBody(rotation));
  } catch (error) {
    if (!answerWasLost(error)) return nothingChanged(error);
    if (!session.username) return { kind: 'failed', message: M.unknown };
    try {
      const { argon2_salt } = await roads.getSalt(session.username);
      if (argon2_salt === oldSalt) return nothingChanged(error);
      if (argon2_salt === rotation.newProfile.argon2_salt) return { kind: 'committed' };
    } catch {
      // The outcome stays unknown.
    }
    return { kind: 'failed', message: M.unknown };
  }
  // Committed: from here on the change is done whatever else fails.
  session.takeUp(rotation.newMasterKey, tokens);
  return { kind: 'done', warnings: [M.devicesForgotten], rememberAgain: true };
}

const LOBBY_ATTEMPTS = 3;

export async function changePasswordLocally(
  form: PasswordForm,
  roads: LocalRoads,
  session: SessionView,
  progress: (line: string) => void,
): Promise<Outcome> {
  let rotation: PasswordRotation;
  let profile: LocalProfile;
  try {
    progress(M.loadingProfile);
    const stored = await roads.getLocalProfile();
    if (!stored) throw new Error(M.noProfile);
    profile = stored;
    progress(M.loadingIndex);
    const vaults = await roads.listLocalVaults();
    progress(M.derivingLocal);
    rotation = await computePasswordRotation(form.current, form.next, profile, vaults);
    progress(M.resealingLocal(vaults.length));
    await roads.applyLocalPasswordRotation(rotation.newProfile, rotation.updatedVaults);
  } catch (error) {
    return nothingChanged(error);
  }

  // Committed: from here on the change is done whatever else fails.
  const warnings: string[] = [];
  const oldMaster = session.masterKey;
  if (oldMaster) {
    progress(M.resealingLobby);
    let last: unknown = null;
    for (let attempt = 0; attempt < LOBBY_ATTEMPTS; attempt += 1) {
      try {
        await roads.rotateLobbyKey(oldMaster, rotation.newMasterKey, profile.username);
        last = null;
        break;
      } catch (error) {
        last = error;
      }
    }
    if (last !== null) warnings.push(M.lobbyNotResealed(messageOf(last)));
  }
  session.takeUp(rotation.newMasterKey, null);
  return { kind: 'done', warnings };
}
