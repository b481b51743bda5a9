import type { VaultRecordInput } from '../../api';
import type { SessionKeys } from '../../crypto';
import { sealVaultDocument, type SaveInput } from './saveVaultDocument';

export interface ParkDeps {
  keys: SessionKeys;
  /** Keeps a sealed save on this device, to be sent later (the offline queue). */
  keep: (vaultId: string, record: VaultRecordInput, sealed: Uint8Array) => Promise<void>;
}

/**
 * Keeps an unsaved map when the session must end before it could be saved:
 * sealed exactly as a save would seal it, so nothing readable stays behind
 * and the queued pair opens like any save once it is sent.
 */
export async function parkVaultDocument(deps: ParkDeps, input: SaveInput): Promise<void> {
  const { record, sealed } = await sealVaultDocument(deps.keys, input);
  await deps.keep(input.vaultId, record, sealed);
}
