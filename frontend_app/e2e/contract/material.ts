import { createHash, randomBytes } from 'node:crypto';
import type { RegisterInput, VaultRecordInput } from '../../src/api';

/** Standard Base64 of n random bytes: opaque ciphertext of the right size for the service's checks. */
export const b64 = (n: number) => randomBytes(n).toString('base64');

export const sha256Hex = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');

export const authToken = () => randomBytes(32).toString('hex');

export function uniqueName(prefix: string): string {
  return `${prefix}_${randomBytes(4).toString('hex')}`;
}

export function registration(username: string, token: string): RegisterInput {
  return {
    username,
    auth_token: token,
    argon2_salt: b64(16),
    argon2_params: { m_cost: 65536, t_cost: 3, p_cost: 4 },
    classical_public_key: b64(32),
    pq_public_key: b64(1184),
    classical_priv_encrypted: b64(60),
    pq_priv_encrypted: b64(2428),
  };
}

/** A sealed title and a DEK envelope as the editor would send them. */
export function vaultKeys(): VaultRecordInput {
  return {
    title_encrypted: b64(40),
    eph_classical_public: b64(32),
    eph_pq_ciphertext: b64(1088),
    wrapped_dek: b64(60),
  };
}
