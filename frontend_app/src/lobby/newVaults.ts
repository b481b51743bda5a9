// The lobby's new vaults: a map, a board, or a map read from a file, each
// made through the sealed creation road of vault/roads/, which seals the
// title and content on this machine before anything leaves it.
import { encryptJsonDocument, encryptTree, type SessionKeys } from '../crypto';
import { newBoardDocument } from '../boards';
import { DEFAULT_IMAGE_SIZES, DEFAULT_VIEW_STATE, ROOT_ID, type MapDocument, type MapNode } from '../map';
import { createSealedVault } from '../vault/roads';
import type { VaultBackend } from '../vault/backends';
import { BOARD_LABEL } from '../vault/meta';

export interface NewVaultDeps {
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
    view_state: { ...DEFAULT_VIEW_STATE },
    image_sizes: { ...DEFAULT_IMAGE_SIZES },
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

async function createMapFromRoot(deps: NewVaultDeps, title: string, root: MapNode): Promise<string> {
  const document = newMapDocument(root);
  const id = await createSealedVault(deps, title, (dek) => encryptTree(document, dek));
  if (deps.localMode) {
    const detail = await deps.backend.getVault(id);
    await deps.saveLocalPreview(id, detail.updated_at, document);
  }
  return id;
}

/** Answers the new vault's id; the name must be non-empty once trimmed. */
export async function createMapVault(deps: NewVaultDeps, name: string): Promise<string> {
  const title = name.trim();
  if (title === '') throw new Error('A vault needs a name');
  return createMapFromRoot(deps, title, blankRoot(title));
}

export async function createBoardVault(deps: NewVaultDeps, name: string): Promise<string> {
  const title = name.trim();
  if (title === '') throw new Error('A board needs a name');
  return createSealedVault(
    deps,
    title,
    (dek) => encryptJsonDocument(newBoardDocument(title), dek),
    async (id) => {
      // The marker goes with the record: a board is never listed as a map.
      if (deps.localMode) deps.setLocalLabels(id, [BOARD_LABEL]);
      else await deps.backend.updateMeta(id, { vault_labels: [BOARD_LABEL] });
    },
  );
}

export async function importMapVault(deps: NewVaultDeps, title: string, root: MapNode): Promise<string> {
  return createMapFromRoot(deps, title, { ...root, id: ROOT_ID });
}
