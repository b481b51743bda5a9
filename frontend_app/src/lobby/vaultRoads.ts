// Making vaults from the lobby: a map, a board, or a map read from a file.
// Each seals its title and content on this machine before anything leaves it.
import { bytesToBase64, encryptJsonDocument, encryptTitle, encryptTree, wrapNewDek, type SessionKeys } from '../crypto';
import { newBoardDocument } from '../boards';
import { ROOT_ID, type MapDocument, type MapNode } from '../map';
import type { VaultBackend, VaultDetail } from '../vaults';
import { BOARD_LABEL } from '../vaultMeta';

export interface VaultRoadDeps {
  backend: Pick<VaultBackend, 'createVault' | 'uploadBlob' | 'getVault' | 'updateMeta' | 'deleteVault'>;
  keys: SessionKeys;
  localMode: boolean;
  /** Local mode keeps the board marker among the vault's local labels. */
  setLocalLabels: (vaultId: string, labels: string[]) => void;
  saveLocalPreview: (vaultId: string, updatedAt: string, document: MapDocument) => Promise<unknown>;
}

export function newMapDocument(root: MapNode): MapDocument {
  return {
    version: 'tree',
    root: { ...root, id: ROOT_ID },
    view_state: {
      pan_x: 160,
      pan_y: 300,
      zoom: 1,
      focus_mode: false,
      focus_anchor_id: null,
      selected_node_id: ROOT_ID,
    },
    image_sizes: { S: 64, M: 128, L: 256 },
  };
}

export function blankRoot(text: string): MapNode {
  return {
    id: ROOT_ID,
    text,
    notes: '',
    collapsed: false,
    color: null,
    icons: [],
    checked: null,
    progress: null,
    startDate: null,
    endDate: null,
    urls: [],
    children: [],
  };
}

/**
 * The record, then whatever must go with it, then the content. Until the
 * content is stored the vault is empty: a failure before that removes it, so
 * no unopenable vault is left behind.
 */
async function createSealedVault(
  deps: VaultRoadDeps,
  title: string,
  seal: (dek: Uint8Array) => Promise<Uint8Array>,
  withRecord?: (id: string) => Promise<void>,
): Promise<VaultDetail> {
  const titleEncrypted = await encryptTitle(title, deps.keys.masterKey);
  const envelope = await wrapNewDek(deps.keys.classicalPubKey, deps.keys.pqPubKey);
  let sealed: Uint8Array;
  try {
    sealed = await seal(envelope.dek);
  } finally {
    envelope.dek.fill(0);
  }
  const { id } = await deps.backend.createVault({
    title_encrypted: titleEncrypted,
    eph_classical_public: bytesToBase64(envelope.ephClassicalPublic),
    eph_pq_ciphertext: bytesToBase64(envelope.ephPqCiphertext),
    wrapped_dek: bytesToBase64(envelope.wrappedDek),
  });
  try {
    if (withRecord) await withRecord(id);
    await deps.backend.uploadBlob(id, sealed);
  } catch (error) {
    await deps.backend.deleteVault(id).catch(() => undefined);
    throw error;
  }
  return deps.backend.getVault(id);
}

async function createMapFromRoot(deps: VaultRoadDeps, title: string, root: MapNode): Promise<string> {
  const document = newMapDocument(root);
  const detail = await createSealedVault(deps, title, (dek) => encryptTree(document, dek));
  if (deps.localMode) await deps.saveLocalPreview(detail.id, detail.updated_at, document);
  return detail.id;
}

/** Answers the new vault's id; the name must be non-empty once trimmed. */
export async function createMapVault(deps: VaultRoadDeps, name: string): Promise<string> {
  const title = name.trim();
  if (title === '') throw new Error('A vault needs a name');
  return createMapFromRoot(deps, title, blankRoot(title));
}

export async function createBoardVault(deps: VaultRoadDeps, name: string): Promise<string> {
  const title = name.trim();
  if (title === '') throw new Error('A board needs a name');
  const detail = await createSealedVault(
    deps,
    title,
    (dek) => encryptJsonDocument(newBoardDocument(title), dek),
    async (id) => {
      // The marker goes with the record: a board is never listed as a map.
      if (deps.localMode) deps.setLocalLabels(id, [BOARD_LABEL]);
      else await deps.backend.updateMeta(id, { vault_labels: [BOARD_LABEL] });
    },
  );
  return detail.id;
}

export async function importMapVault(deps: VaultRoadDeps, title: string, root: MapNode): Promise<string> {
  return createMapFromRoot(deps, title, { ...root, id: ROOT_ID });
}
