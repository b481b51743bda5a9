// The lobby's rows from the listed records: every title and note opened at
// once under one derived title key.
import type { VaultRecord } from '../api';
import { base64ToBytes, bytesToText, deriveTitleKey, openSealed } from '../crypto';
import { normalizeVaultColor, toVaultRow, type VaultLobbyMeta, type VaultRow } from '../vault/meta';
import { LOBBY_TEXTS } from './messages';

export interface RowSources {
  /** Absent while the session keys are missing: rows then carry no title. */
  masterKey: Uint8Array | null;
  localMode: boolean;
  /** Local mode's colours and labels, by vault id. */
  localVaults: Record<string, VaultLobbyMeta>;
}

export async function buildVaultRows(records: readonly VaultRecord[], sources: RowSources): Promise<VaultRow[]> {
  const colorOf = (record: VaultRecord) =>
    normalizeVaultColor(sources.localMode ? sources.localVaults[record.id]?.color : record.vault_color);
  if (!sources.masterKey) {
    return records.map((record) =>
      toVaultRow(record, { note: '', color: colorOf(record), localLabels: sources.localVaults[record.id]?.labels }),
    );
  }
  const titleKey = await deriveTitleKey(sources.masterKey);
  const open = async (sealed: string): Promise<string> =>
    bytesToText(await openSealed(titleKey, base64ToBytes(sealed)));
  return Promise.all(
    records.map(async (record) => {
      const [title, note] = await Promise.all([
        open(record.title_encrypted).catch(() => LOBBY_TEXTS.decryptionError),
        record.vault_note_encrypted ? open(record.vault_note_encrypted).catch(() => '') : Promise.resolve(''),
      ]);
      return toVaultRow(record, {
        title,
        note,
        color: colorOf(record),
        localLabels: sources.localVaults[record.id]?.labels,
      });
    }),
  );
}
