import { useEffect } from 'react';
import { useAuthStore, useModeStore } from '../../shell';
import type { UserLabel } from './labels';
import { lobbyMetaStore, useLobbyMeta } from './lobbyMetaStoreInstance';

export interface UserLabelsApi {
  labels: UserLabel[];
  addLabel: (name: string, color: string) => void;
  removeLabel: (name: string) => void;
  updateLabelColor: (name: string, color: string) => void;
}

const api = {
  addLabel: (name: string, color: string) => lobbyMetaStore.addUserLabel(name, color),
  removeLabel: (name: string) => lobbyMetaStore.removeUserLabel(name),
  updateLabelColor: (name: string, color: string) => lobbyMetaStore.updateUserLabelColor(name, color),
};

/** The label library, hydrated from where the current storage mode keeps it. */
export function useUserLabels(): UserLabelsApi {
  const mode = useModeStore((s) => s.mode);
  const keys = useAuthStore((s) => s.sessionKeys);
  const username = useAuthStore((s) => s.username);
  const accessToken = useAuthStore((s) => s.accessToken);
  const labels = useLobbyMeta((s) => s.userLabels);

  useEffect(() => {
    if (mode === 'local') {
      if (keys && username) void lobbyMetaStore.hydrateEncrypted(keys.masterKey, username);
    } else if (accessToken) {
      void lobbyMetaStore.hydrateServer();
    }
  }, [mode, keys, username, accessToken]);

  return { labels, ...api };
}
