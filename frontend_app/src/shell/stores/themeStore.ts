import { THEME_STORE_KEY } from '../storageKeys';
import { createPersistedStore } from './persistedStore';

export { THEME_STORE_KEY };

export type ThemeMode = 'dark' | 'light';
export type AutosaveMode = 'change' | '30s' | '5m' | 'never';

export const DEFAULT_PRIMARY_COLOR = '#6366f1';
export const AUTO_LOGOUT_MAX_MINUTES = 1440;

export interface ThemeState {
  mode: ThemeMode;
  primaryColor: string;
  canvasColor: string | null;
  autoLogoutMinutes: number | null;
  autosaveMode: AutosaveMode;
  /** Written by earlier versions only; see the interface store's migration. */
  toolbarStyle: string;
  setMode: (mode: ThemeMode) => void;
  toggleMode: () => void;
  setPrimaryColor: (color: string) => void;
  setCanvasColor: (color: string | null) => void;
  setAutoLogoutMinutes: (minutes: number | null) => void;
  setAutosaveMode: (mode: AutosaveMode) => void;
  setToolbarStyle: (style: string) => void;
}

/** A whole number of minutes in 1..1440, or null (never). */
export function normaliseAutoLogoutMinutes(minutes: number | null): number | null {
  if (minutes === null || !Number.isFinite(minutes)) return null;
  return Math.min(AUTO_LOGOUT_MAX_MINUTES, Math.max(1, Math.round(minutes)));
}

export function createThemeStore() {
  return createPersistedStore<ThemeState>({ key: THEME_STORE_KEY }, (set, get) => ({
    mode: 'dark',
    primaryColor: DEFAULT_PRIMARY_COLOR,
    canvasColor: null,
    autoLogoutMinutes: null,
    autosaveMode: 'change',
    toolbarStyle: 'compact',
    setMode: (mode) => set({ mode }),
    toggleMode: () => set({ mode: get().mode === 'dark' ? 'light' : 'dark' }),
    setPrimaryColor: (primaryColor) => set({ primaryColor }),
    setCanvasColor: (canvasColor) => set({ canvasColor }),
    setAutoLogoutMinutes: (minutes) => set({ autoLogoutMinutes: normaliseAutoLogoutMinutes(minutes) }),
    setAutosaveMode: (autosaveMode) => set({ autosaveMode }),
    setToolbarStyle: (toolbarStyle) => set({ toolbarStyle }),
  }));
}

export const useThemeStore = createThemeStore();
