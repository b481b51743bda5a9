// Re-seals everything the old master key protected, on this machine; sends nothing.
import { ATTACHMENT_KEY_WRAP } from '../../../vault/attachments';
import {
  base64ToBytes,
  bytesToBase64,
  DEFAULT_ARGON2_PARAMS,
  deriveAttachmentWrapKey,
  deriveAuthToken,
  deriveMasterKey,
  deriveTitleKey,
  importAesKey,
  openSealed,
  randomBytes,
  sealBytes,
  type Argon2Params,
} from '../../../crypto';

export const ROTATION_SALT_BYTES = 32;

export interface RotationProfile {
  username: string;
  argon2_salt: string;
  argon2_params: Argon2Params;
  classical_public_key: string;
  pq_public_key: string;
  classical_priv_encrypted: string;
  pq_priv_encrypted: string;
  key_version?: number | null;
  created_at: string;
}

export interface RotationVaultInput {
  id: string;
  title_encrypted: string;
  vault_note_encrypted?: string | null;
}

export interface RotationAttachmentInput {
  id: string;
  encryption_meta: { wrapped_key_b64?: string; key_wrap?: string; [key: string]: unknown } | null;
}

export interface PasswordRotation {
  newProfile: RotationProfile & { key_version: number };
  updatedVaults: { id: string; title_encrypted: string; vault_note_encrypted: string | null }[];
  updatedAttachments: { id: string; wrapped_key_b64: string }[];
  newMasterKey: Uint8Array;
  currentAuthToken: string;
  newAuthToken: string;
}

/** The current password does not open this account: a type, so callers never match message texts. */
export class WrongPasswordError extends Error {
  constructor() {
    super('Current password is incorrect');
    this.name = 'WrongPasswordError';
  }
}

async function reseal(from: CryptoKey, to: CryptoKey, sealed: string, failure: string): Promise<string> {
  try {
    return bytesToBase64(await sealBytes(to, await openSealed(from, base64ToBytes(sealed))));
  } catch {
    throw new Error(failure);
  }
}

export async function computePasswordRotation(
  currentPassword: string,
  newPassword: string,
  profile: RotationProfile,
  vaults: readonly RotationVaultInput[],
  attachments: readonly RotationAttachmentInput[] = [],
): Promise<PasswordRotation> {
  const oldMaster = await deriveMasterKey(currentPassword, profile.argon2_salt, profile.argon2_params);
  const oldKey = await importAesKey(oldMaster);
  let classical: Uint8Array;
  let pq: Uint8Array;
  try {
    classical = await openSealed(oldKey, base64ToBytes(profile.classical_priv_encrypted));
    pq = await openSealed(oldKey, base64ToBytes(profile.pq_priv_encrypted));
  } catch {
    throw new WrongPasswordError();
  }

  const newSalt = bytesToBase64(randomBytes(ROTATION_SALT_BYTES));
  const params = {
    m_cost: DEFAULT_ARGON2_PARAMS.m_cost,
    t_cost: DEFAULT_ARGON2_PARAMS.t_cost,
    p_cost: DEFAULT_ARGON2_PARAMS.p_cost,
  };
  const newMaster = await deriveMasterKey(newPassword, newSalt, params);
  const newKey = await importAesKey(newMaster);
  const newProfile = {
    ...profile,
    argon2_salt: newSalt,
    argon2_params: params,
    classical_priv_encrypted: bytesToBase64(await sealBytes(newKey, classical)),
    pq_priv_encrypted: bytesToBase64(await sealBytes(newKey, pq)),
    key_version: (profile.key_version ?? 1) + 1,
  };

  const [oldTitle, newTitle] = await Promise.all([deriveTitleKey(oldMaster), deriveTitleKey(newMaster)]);
  const updatedVaults = await Promise.all(
    vaults.map(async (vault) => ({
      id: vault.id,
      title_encrypted: await reseal(
        oldTitle,
        newTitle,
        vault.title_encrypted,
        `Failed to re-encrypt title for vault ${vault.id}`,
      ),
      vault_note_encrypted: vault.vault_note_encrypted
        ? await reseal(
            oldTitle,
            newTitle,
            vault.vault_note_encrypted,
            `Failed to re-encrypt note for vault ${vault.id}`,
          )
        : null,
    })),
  );

  const [oldWrap, newWrap] = await Promise.all([
    deriveAttachmentWrapKey(oldMaster),
    deriveAttachmentWrapKey(newMaster),
  ]);
  const updatedAttachments = await Promise.all(
    attachments.map(async (attachment) => {
      const wrapped = attachment.encryption_meta?.wrapped_key_b64;
      if (!wrapped) throw new Error(`Attachment ${attachment.id} has no wrapped key to rotate`);
      // The oldest file keys are sealed under the master key itself; they stay of that kind, under the new one.
      const derived = attachment.encryption_meta?.key_wrap === ATTACHMENT_KEY_WRAP;
      return {
        id: attachment.id,
        wrapped_key_b64: await reseal(
          derived ? oldWrap : oldKey,
          derived ? newWrap : newKey,
          wrapped,
          `Failed to unwrap the file key for attachment ${attachment.id}`,
        ),
      };
    }),
  );

  const [currentAuthToken, newAuthToken] = await Promise.all([deriveAuthToken(oldMaster), deriveAuthToken(newMaster)]);
  return { newProfile, updatedVaults, updatedAttachments, newMasterKey: newMaster, currentAuthToken, newAuthToken };
}
