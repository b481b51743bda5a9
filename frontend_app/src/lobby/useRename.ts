// Renaming a vault in its card or row: one at a time, the new title sealed
// before it is stored.
import { useCallback, useState } from 'react';
import { encryptTitle, type SessionKeys } from '../crypto';
import { errorText, useLatest } from '../shared';
import type { VaultBackend } from '../vault/backends';
import type { VaultRow } from '../vault/meta';
import { LOBBY_TEXTS } from './messages';
import type { VaultList } from './useVaultList';

export interface RenameInput {
  keys: SessionKeys | null;
  backend: VaultBackend;
  list: Pick<VaultList, 'patchRow' | 'setPageError'>;
}

export function useRename({ keys, backend, list }: RenameInput) {
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [renameValue, setRenameValue] = useState('');
  const [renaming, setRenaming] = useState(false);
  // The row handlers stay the same across renders, so the memoised rows are not redrawn for them.
  const latest = useLatest({ keys, renameValue, renaming });
  const { patchRow, setPageError } = list;

  const onStartRename = useCallback((row: VaultRow) => {
    setRenamingId(row.id);
    setRenameValue(row.title ?? '');
  }, []);
  const onRenameValueChange = useCallback((text: string) => setRenameValue(text), []);
  const onRenameCancel = useCallback(() => {
    setRenamingId(null);
    setRenameValue('');
  }, []);
  const onRenameConfirm = useCallback(
    async (vaultId: string) => {
      const { keys: sessionKeys, renameValue: typed, renaming: busy } = latest.current;
      const title = typed.trim();
      if (!sessionKeys || title === '' || busy) return;
      setRenaming(true);
      try {
        const titleEncrypted = await encryptTitle(title, sessionKeys.masterKey);
        await backend.updateMeta(vaultId, { title_encrypted: titleEncrypted });
        patchRow(vaultId, () => ({ title, title_encrypted: titleEncrypted }));
        setRenamingId(null);
        setRenameValue('');
      } catch (error) {
        setPageError(errorText(error, LOBBY_TEXTS.renameFailed));
      } finally {
        setRenaming(false);
      }
    },
    [backend, latest, patchRow, setPageError],
  );

  return {
    renamingId,
    renameValue,
    renaming,
    onStartRename,
    onRenameValueChange,
    onRenameConfirm,
    onRenameCancel,
  };
}
