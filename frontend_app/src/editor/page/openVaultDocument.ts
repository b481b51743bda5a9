import type { DekEnvelopeFields, VaultDetail, VersionRecord } from '../../api';
import { base64ToBytes, decryptTitle, decryptTreeChecked, unwrapDek, type StoredMapDocument } from '../../crypto';
import { selectedNodeOf, type RoadDeps } from './roadDeps';
import { localDateTime, versionLabel } from './versionLabel';

export interface OpenedVault {
  record: VaultDetail;
  title: string;
  document: StoredMapDocument;
  /** The content was not a map; `document` is the default map standing in for it. */
  unreadable: boolean;
  selectedNodeId: string;
  versionLabel: string;
  versionTooltip: string;
  /** The record's key material did not open the current content; the current version's own did. */
  recoveredFromVersion: boolean;
}

type Envelope = Pick<DekEnvelopeFields, 'eph_classical_public' | 'eph_pq_ciphertext' | 'wrapped_dek'>;

function hasEnvelope(v: Partial<Envelope>): v is Envelope {
  return Boolean(v.eph_classical_public && v.eph_pq_ciphertext && v.wrapped_dek);
}

export async function openWithEnvelope(
  deps: Pick<RoadDeps, 'keys'>,
  envelope: Envelope,
  blob: Uint8Array,
): Promise<{ document: StoredMapDocument; unreadable: boolean }> {
  const dek = await unwrapDek(
    deps.keys.classicalPrivKey,
    deps.keys.pqPrivKey,
    base64ToBytes(envelope.eph_classical_public),
    base64ToBytes(envelope.eph_pq_ciphertext),
    base64ToBytes(envelope.wrapped_dek),
  );
  try {
    const opened = await decryptTreeChecked(blob, dek);
    return { document: opened.document, unreadable: opened.fallback };
  } finally {
    dek.fill(0);
  }
}

/**
 * The opening road: record, title, key material, content, document, label.
 * `requestedVersionId` opens a stored version instead of the current one.
 */
export async function openVaultDocument(
  deps: RoadDeps,
  vaultId: string,
  requestedVersionId: string | null = null,
): Promise<OpenedVault> {
  const record = await deps.backend.getVault(vaultId);
  const title = await decryptTitle(record.title_encrypted, deps.keys.masterKey);
  const client = deps.versions;

  let list: VersionRecord[] | null | undefined;
  const versions = async (): Promise<VersionRecord[] | null> => {
    if (list === undefined) list = client ? await client.listVersions(vaultId).catch(() => null) : null;
    return list;
  };

  const requested = client && requestedVersionId ? requestedVersionId : null;
  let envelope: Envelope = record;
  if (requested && requested !== record.minio_version_id) {
    const own = (await versions())?.find((v) => v.version_id === requested);
    if (own && hasEnvelope(own)) envelope = own;
  }

  const blob = requested
    ? await client!.downloadVersionBlob(vaultId, requested)
    : await deps.backend.downloadBlob(vaultId);

  let opened: { document: StoredMapDocument; unreadable: boolean };
  let recoveredFromVersion = false;
  try {
    opened = await openWithEnvelope(deps, envelope, blob);
  } catch (error) {
    // A save that updated the record but lost its upload leaves the record
    // with key material for content that was never stored. The current
    // version keeps the key material it was stored with: open with that.
    const opensCurrent = !requested || requested === record.minio_version_id;
    if (!client || envelope !== record || !opensCurrent) throw error;
    const all = await versions();
    const current =
      all?.find((v) => record.minio_version_id && v.version_id === record.minio_version_id) ??
      all?.find((v) => v.is_latest);
    if (!current || !hasEnvelope(current) || current.wrapped_dek === record.wrapped_dek) throw error;
    opened = await openWithEnvelope(deps, current, blob).catch(() => {
      throw error;
    });
    recoveredFromVersion = true;
  }

  const localMode = client === null;
  return {
    record,
    title,
    document: opened.document,
    unreadable: opened.unreadable,
    selectedNodeId: selectedNodeOf(opened.document),
    versionTooltip: localDateTime(record.updated_at),
    versionLabel: versionLabel({
      localMode,
      updatedAt: record.updated_at,
      versions: localMode ? null : await versions(),
      recordTotal: record.total_version_count,
      requestedVersionId: requested,
      currentVersionId: record.minio_version_id,
    }),
    recoveredFromVersion,
  };
}
