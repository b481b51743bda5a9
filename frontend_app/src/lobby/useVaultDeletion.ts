// Deleting a vault: asked first, and the row goes only once the backend has
// removed it; a failure keeps the question open.
import { useCallback, useState } from 'react';
import { errorText } from '../shared';
import type { VaultBackend } from '../vault/backends';
import type { LobbyServices } from './lobbyServices';
import { LOBBY_TEXTS } from './messages';
import type { VaultList } from './useVaultList';

export interface DeleteTarget {
  id: string;
  title: string | undefined;
}

export interface VaultDeletionInput {
  backend: VaultBackend;
  localMode: boolean;
  services: LobbyServices;
  list: Pick<VaultList, 'setRows' | 'setPageError' | 'refreshStorageSummary'>;
}

export function useVaultDeletion({ backend, localMode, services, list }: VaultDeletionInput) {
  const [target, setTarget] = useState<DeleteTarget | null>(null);
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const { setRows, setPageError, refreshStorageSummary } = list;

  const request = useCallback((id: string, title: string | undefined) => setTarget({ id, title }), []);
  const confirm = useCallback(async () => {
    if (!target) return;
    const { id } = target;
    setDeletingId(id);
    try {
      await backend.deleteVault(id);
      if (localMode) services.meta.forgetVault(id);
      setRows((all) => all.filter((r) => r.id !== id));
      void refreshStorageSummary();
      setTarget(null);
    } catch (error) {
      setPageError(errorText(error, LOBBY_TEXTS.deleteFailed));
    } finally {
      setDeletingId(null);
    }
  }, [backend, localMode, refreshStorageSummary, services, setPageError, setRows, target]);
  const close = useCallback(() => {
    if (deletingId === null) setTarget(null);
  }, [deletingId]);

  return { target, deletingId, request, confirm, close };
}
