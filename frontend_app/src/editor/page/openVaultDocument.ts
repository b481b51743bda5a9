import type { VaultDetail } from '../../api';
import { decryptTreeChecked, type StoredMapDocument } from '../../crypto';
import { ROOT_ID } from '../../map';
import {
  localDateTime,
  openSealedVault,
  openWithEnvelope as openEnvelope,
  versionLabel,
  type Envelope,
  type RoadDeps,
} from '../../vault/roads';

/** The node the document was saved with selected, else the root. */
export function selectedNodeOf(document: StoredMapDocument): string {
  const id = document.view_state?.selected_node_id;
  return typeof id === 'string' && id !== '' ? id : ROOT_ID;
}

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

async function openTree(
  blob: Uint8Array,
  dek: Uint8Array,
): Promise<{ document: StoredMapDocument; unreadable: boolean }> {
  const opened = await decryptTreeChecked(blob, dek);
  return { document: opened.document, unreadable: opened.fallback };
}

export function openWithEnvelope(
  deps: Pick<RoadDeps, 'keys'>,
  envelope: Envelope,
  blob: Uint8Array,
): Promise<{ document: StoredMapDocument; unreadable: boolean }> {
  return openEnvelope(deps.keys, envelope, blob, openTree);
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
  const opening = await openSealedVault(deps, vaultId, openTree, { requestedVersionId });
  const { record } = opening;
  // Without `isMissing` the road never answers without content.
  const opened = opening.content!;
  const localMode = deps.versions === null;
  return {
    record,
    title: opening.title,
    document: opened.document,
    unreadable: opened.unreadable,
    selectedNodeId: selectedNodeOf(opened.document),
    versionTooltip: localDateTime(record.updated_at),
    versionLabel: versionLabel({
      localMode,
      updatedAt: record.updated_at,
      versions: localMode ? null : await opening.versions(),
      recordTotal: record.total_version_count,
      requestedVersionId: opening.requested,
      currentVersionId: record.minio_version_id,
    }),
    recoveredFromVersion: opening.recoveredFromVersion,
  };
}
