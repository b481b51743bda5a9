import { MODE_STORE_KEY } from '../storageKeys';
import { createPersistedStore } from './persistedStore';

export { MODE_STORE_KEY };

/** null selects the service like "server": readers test for "local" only. */
export type StorageMode = 'server' | 'local' | null;

export interface ModeState {
  mode: StorageMode;
  setMode: (mode: StorageMode) => void;
  clearMode: () => void;
}

export function createModeStore() {
  return createPersistedStore<ModeState>({ key: MODE_STORE_KEY }, (set) => ({
    mode: null,
    setMode: (mode) => set({ mode }),
    clearMode: () => set({ mode: null }),
  }));
}

export const useModeStore = createModeStore();
