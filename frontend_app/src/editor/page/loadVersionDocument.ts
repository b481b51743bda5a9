import type { VersionRecord } from '../../api';
import type { StoredMapDocument } from '../../crypto';
import { openWithEnvelope } from './openVaultDocument';
import type { RoadDeps, VersionClient } from '../../vault/roads';
import { selectedNodeOf } from './openVaultDocument';

export interface LoadedVersion {
  document: StoredMapDocument;
  unreadable: boolean;
  selectedNodeId: string;
}

/** A stored version's content, opened with that version's own key material. */
export async function loadVersionDocument(
  deps: Pick<RoadDeps, 'keys'> & { versions: VersionClient },
  vaultId: string,
  version: VersionRecord,
): Promise<LoadedVersion> {
  const { eph_classical_public, eph_pq_ciphertext, wrapped_dek } = version;
  if (!eph_classical_public || !eph_pq_ciphertext || !wrapped_dek) {
    throw new Error('This version carries no key material');
  }
  const blob = await deps.versions.downloadVersionBlob(vaultId, version.version_id);
  const opened = await openWithEnvelope(deps, { eph_classical_public, eph_pq_ciphertext, wrapped_dek }, blob);
  return { ...opened, selectedNodeId: selectedNodeOf(opened.document) };
}
