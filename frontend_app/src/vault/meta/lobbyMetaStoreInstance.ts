import { useStore } from 'zustand';
import { accountSettingsApi } from '../../api';
import { onSignOut } from '../../shell';
import { createLobbyMetaStore, type LobbyMetaState } from './LobbyMetaStore';

function pageStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The page's one lobby metadata store; emptied on every sign-out. */
export const lobbyMetaStore = createLobbyMetaStore({
  storage: pageStorage,
  getSettings: () => accountSettingsApi.getSettings(),
  updateSettings: (changes) => accountSettingsApi.updateSettings(changes),
});

onSignOut(() => lobbyMetaStore.reset());

export function useLobbyMeta<T>(select: (state: LobbyMetaState) => T): T {
  return useStore(lobbyMetaStore.store, select);
}
