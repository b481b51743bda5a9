// A card's settings editor: the drafts of colour, note, labels and version
// limit, and saving them. Only what the user changed travels; lowering the
// limit below the versions already kept asks first.
import { useCallback, useState } from 'react';
import { encryptTitle, type SessionKeys } from '../crypto';
import { errorText, useLatest } from '../shared';
import type { VaultBackend, VaultMetaUpdate } from '../vault/backends';
import {
  clampMaxVersions,
  normalizeLabels,
  normalizeVaultColor,
  sameLabels,
  storedMaxVersions,
  type VaultRow,
} from '../vault/meta';
import type { LobbyServices } from './lobbyServices';
import { LOBBY_TEXTS } from './messages';
import type { VaultList } from './useVaultList';

export interface PendingLimit {
  row: VaultRow;
  limit: number;
  stored: number;
}

export interface VaultSettingsInput {
  keys: SessionKeys | null;
  backend: VaultBackend;
  localMode: boolean;
  services: LobbyServices;
  list: Pick<VaultList, 'rows' | 'usage' | 'patchRow' | 'setPageError' | 'refreshStorageSummary'>;
}

export function useVaultSettings({ keys, backend, localMode, services, list }: VaultSettingsInput) {
  const [pendingLimit, setPendingLimit] = useState<PendingLimit | null>(null);
  const { patchRow, setPageError, refreshStorageSummary } = list;
  // Handlers handed to memoised cards read the page's current state through this.
  const latest = useLatest({ keys, rows: list.rows, usage: list.usage });

  const onSetDraftColor = useCallback(
    (vaultId: string, color: string) => patchRow(vaultId, () => ({ draftColor: normalizeVaultColor(color) })),
    [patchRow],
  );
  const onSetDraftNote = useCallback(
    (vaultId: string, text: string) => patchRow(vaultId, () => ({ draftNote: text })),
    [patchRow],
  );
  const onSetDraftLabels = useCallback(
    (vaultId: string, labels: string[]) => {
      const normalized = normalizeLabels(labels);
      patchRow(vaultId, () => ({ draftLabels: normalized }));
      if (localMode) services.meta.setVaultLabels(vaultId, normalized);
    },
    [patchRow, localMode, services],
  );
  const onSetDraftMaxVersions = useCallback(
    (vaultId: string, value: number) => patchRow(vaultId, () => ({ draftMaxVersions: clampMaxVersions(value) })),
    [patchRow],
  );

  const saveSettings = useCallback(
    async (row: VaultRow) => {
      const sessionKeys = latest.current.keys;
      if (!sessionKeys) return;
      const limit = clampMaxVersions(row.draftMaxVersions);
      const note = row.draftNote;
      const labels = normalizeLabels(row.draftLabels);
      const colorChanged = row.draftColor !== normalizeVaultColor(row.vault_color);
      const noteChanged = note !== row.vaultNote;
      const labelsChanged = !sameLabels(labels, normalizeLabels(row.vault_labels));
      const limitChanged = !localMode && limit !== storedMaxVersions(row.max_versions);
      patchRow(row.id, () => ({ metaSaving: true }));
      try {
        // Modes and fields read long ago are never written back.
        const update: VaultMetaUpdate = {};
        let sealedNote: string | undefined;
        if (noteChanged) {
          sealedNote = note.trim() !== '' ? await encryptTitle(note, sessionKeys.masterKey) : '';
          update.vault_note_encrypted = sealedNote;
        }
        if (localMode) {
          if (colorChanged) services.meta.setVaultColor(row.id, row.draftColor);
        } else if (colorChanged) {
          update.vault_color = row.draftColor;
        }
        if (limitChanged) update.max_versions = limit;
        if (labelsChanged) update.vault_labels = labels;
        if (Object.keys(update).length > 0) await backend.updateMeta(row.id, update);
        if (localMode && colorChanged) {
          await services.meta.flush();
          const failed = services.meta.store.getState().writeError;
          if (failed) throw new Error(failed);
        }
        patchRow(row.id, (current) => {
          const saved: Partial<VaultRow> = {
            vault_color: row.draftColor,
            max_versions: limitChanged ? limit : current.max_versions,
            vault_labels: labels,
            vaultNote: note,
            metaSaving: false,
          };
          if (noteChanged) saved.vault_note_encrypted = sealedNote === '' ? undefined : sealedNote;
          return saved;
        });
        if (limitChanged) void refreshStorageSummary();
      } catch (error) {
        patchRow(row.id, () => ({ metaSaving: false }));
        setPageError(errorText(error, LOBBY_TEXTS.saveSettingsFailed));
      }
    },
    [backend, latest, localMode, patchRow, services, refreshStorageSummary, setPageError],
  );

  const onSaveMeta = useCallback(
    (row: VaultRow) => {
      const current = latest.current.rows.find((r) => r.id === row.id) ?? row;
      const limit = clampMaxVersions(current.draftMaxVersions);
      const stored = latest.current.usage.get(current.id)?.version_count ?? 0;
      // The service prunes older versions at once.
      if (!localMode && limit !== storedMaxVersions(current.max_versions) && limit < stored) {
        setPendingLimit({ row: current, limit, stored });
        return;
      }
      void saveSettings(current);
    },
    [latest, localMode, saveSettings],
  );

  const confirmLimit = useCallback(() => {
    const pending = pendingLimit;
    setPendingLimit(null);
    if (pending) void saveSettings(pending.row);
  }, [pendingLimit, saveSettings]);
  const cancelLimit = useCallback(() => setPendingLimit(null), []);

  return {
    handlers: { onSetDraftColor, onSetDraftNote, onSetDraftLabels, onSetDraftMaxVersions, onSaveMeta },
    pendingLimit,
    confirmLimit,
    cancelLimit,
  };
}
