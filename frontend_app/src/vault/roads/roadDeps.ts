import type { DekEnvelopeFields, VersionRecord } from '../../api';
import type { SessionKeys } from '../../crypto';
import type { VaultBackend } from '../backends';

/** The service calls that bypass the storage facade: versions. Absent in local mode. */
export interface VersionClient {
  listVersions(vaultId: string): Promise<VersionRecord[]>;
  downloadVersionBlob(vaultId: string, versionId: string): Promise<Uint8Array>;
}

export interface RoadDeps {
  backend: Pick<VaultBackend, 'getVault' | 'updateVault' | 'uploadBlob' | 'downloadBlob'>;
  /** null in local mode, where the store keeps no versions. */
  versions: VersionClient | null;
  keys: SessionKeys;
}

/** The key material one stored content was sealed for. */
export type Envelope = Pick<DekEnvelopeFields, 'eph_classical_public' | 'eph_pq_ciphertext' | 'wrapped_dek'>;

export function hasEnvelope(v: Partial<Envelope>): v is Envelope {
  return Boolean(v.eph_classical_public && v.eph_pq_ciphertext && v.wrapped_dek);
}

/** Reads a content blob once its document key is open; the key is wiped afterwards. */
export type OpenContent<T> = (blob: Uint8Array, dek: Uint8Array) => Promise<T>;
/** Seals a document under a fresh document key. */
export type SealContent = (dek: Uint8Array) => Promise<Uint8Array>;
