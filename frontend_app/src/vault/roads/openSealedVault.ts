import type { VaultDetail, VersionRecord } from '../../api';
import { base64ToBytes, decryptTitle, unwrapDek, type SessionKeys } from '../../crypto';
import { hasEnvelope, type Envelope, type OpenContent, type RoadDeps } from './roadDeps';

/** Opens one content blob with the key material it was sealed for. */
export async function openWithEnvelope<T>(
  keys: SessionKeys,
  envelope: Envelope,
  blob: Uint8Array,
  open: OpenContent<T>,
): Promise<T> {
  const dek = await unwrapDek(
    keys.classicalPrivKey,
    keys.pqPrivKey,
    base64ToBytes(envelope.eph_classical_public),
    base64ToBytes(envelope.eph_pq_ciphertext),
    base64ToBytes(envelope.wrapped_dek),
  );
  try {
    return await open(blob, dek);
  } finally {
    dek.fill(0);
  }
}

export interface OpenSealedOptions {
  /** Opens a stored version instead of the current one. */
  requestedVersionId?: string | null;
  /**
   * Whether a failed download means the vault has no content yet. The
   * opening then answers no content instead of failing; only a caller that
   * can tell "never stored" apart from every other failure should say so.
   */
  isMissing?: (error: unknown) => boolean;
}

export interface SealedVaultOpening<T> {
  record: VaultDetail;
  title: string;
  /** null only when `isMissing` said the content was never stored. */
  content: T | null;
  /** The version asked for, when there is a version client to read it. */
  requested: string | null;
  /** The record's key material did not open the current content; the current version's own did. */
  recoveredFromVersion: boolean;
  /** The version list, read at most once; null when it could not be read or in local mode. */
  versions: () => Promise<VersionRecord[] | null>;
}

/**
 * The opening road of every vault: record, title, key material, content.
 * A save that updated the record but lost its upload leaves the record with
 * key material for content that was never stored; the current version keeps
 * the key material it was stored with, so the content opens with that.
 */
export async function openSealedVault<T>(
  deps: RoadDeps,
  vaultId: string,
  open: OpenContent<T>,
  options: OpenSealedOptions = {},
): Promise<SealedVaultOpening<T>> {
  const record = await deps.backend.getVault(vaultId);
  const title = await decryptTitle(record.title_encrypted, deps.keys.masterKey);
  const client = deps.versions;

  let list: VersionRecord[] | null | undefined;
  const versions = async (): Promise<VersionRecord[] | null> => {
    if (list === undefined) list = client ? await client.listVersions(vaultId).catch(() => null) : null;
    return list;
  };

  const requested = client && options.requestedVersionId ? options.requestedVersionId : null;
  let envelope: Envelope = record;
  if (requested && requested !== record.minio_version_id) {
    const own = (await versions())?.find((v) => v.version_id === requested);
    if (own && hasEnvelope(own)) envelope = own;
  }

  let blob: Uint8Array;
  try {
    blob = requested ? await client!.downloadVersionBlob(vaultId, requested) : await deps.backend.downloadBlob(vaultId);
  } catch (error) {
    if (!requested && options.isMissing?.(error)) {
      return { record, title, content: null, requested, recoveredFromVersion: false, versions };
    }
    throw error;
  }

  let content: T;
  let recoveredFromVersion = false;
  try {
    content = await openWithEnvelope(deps.keys, envelope, blob, open);
  } catch (error) {
    const opensCurrent = !requested || requested === record.minio_version_id;
    if (!client || envelope !== record || !opensCurrent) throw error;
    const all = await versions();
    const current =
      all?.find((v) => record.minio_version_id && v.version_id === record.minio_version_id) ??
      all?.find((v) => v.is_latest);
    if (!current || !hasEnvelope(current) || current.wrapped_dek === record.wrapped_dek) throw error;
    content = await openWithEnvelope(deps.keys, current, blob, open).catch(() => {
      throw error;
    });
    recoveredFromVersion = true;
  }
  return { record, title, content, requested, recoveredFromVersion, versions };
}

/** A stored version's content, opened with that version's own key material. */
export async function openVersionContent<T>(
  keys: SessionKeys,
  client: NonNullable<RoadDeps['versions']>,
  vaultId: string,
  version: VersionRecord,
  open: OpenContent<T>,
): Promise<T> {
  if (!hasEnvelope(version)) throw new Error('This version carries no key material');
  const blob = await client.downloadVersionBlob(vaultId, version.version_id);
  return openWithEnvelope(keys, version, blob, open);
}
