/** Records answered by the native commands; they keep snake_case keys. */

export interface Argon2Params {
  m_cost: number;
  t_cost: number;
  p_cost: number;
}

export interface LocalVaultMeta {
  id: string;
  title_encrypted: string;
  eph_classical_public: string;
  eph_pq_ciphertext: string;
  wrapped_dek: string;
  /** Accepted by the store but never kept: always null as read back. */
  vault_color: string | null;
  vault_note_encrypted: string | null;
  vault_sharing_mode: string;
  vault_encryption_mode: string;
  max_versions: number;
  created_at: string;
  updated_at: string;
  entry_mac: string | null;
}

export interface LocalProfile {
  username: string;
  argon2_salt: string;
  argon2_params: Argon2Params;
  classical_public_key: string;
  pq_public_key: string;
  classical_priv_encrypted: string;
  pq_priv_encrypted: string;
  key_version: number;
  created_at: string;
}

export interface RotatedVaultEntry {
  id: string;
  title_encrypted: string;
  /** "" clears the stored note; null keeps it. */
  vault_note_encrypted: string | null;
}

export interface LocalStorageDirInfo {
  path: string;
  is_override: boolean;
}

export interface LocalVaultStorageInfo {
  id: string;
  title_encrypted: string;
  version_count: number;
  total_bytes: number;
}

export interface LocalStorageSummary {
  vaults: LocalVaultStorageInfo[];
  total_bytes: number;
}

export interface SsoPrepared {
  url: string;
  port: number;
  opened: boolean;
}

export interface SsoOutcome {
  code: string | null;
  error: string | null;
  cancelled: boolean;
}
