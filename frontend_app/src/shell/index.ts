export { useAuthStore, createAuthStore, AUTH_STORE_KEY, type AuthState } from './stores/authStore';
export { useModeStore, createModeStore, MODE_STORE_KEY, type ModeState, type StorageMode } from './stores/modeStore';
export { onSignOut } from './signOutHooks';
export { previewMemoryCache, type PreviewMemoryContents, type PreviewMemoryEntry } from './previewMemoryCache';
