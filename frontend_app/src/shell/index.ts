// Stores
export { useAuthStore, createAuthStore, AUTH_STORE_KEY, type AuthState } from './stores/authStore';
export { useModeStore, createModeStore, MODE_STORE_KEY, type ModeState, type StorageMode } from './stores/modeStore';
export {
  useThemeStore,
  createThemeStore,
  THEME_STORE_KEY,
  DEFAULT_PRIMARY_COLOR,
  AUTO_LOGOUT_MAX_MINUTES,
  type ThemeState,
  type ThemeMode,
  type AutosaveMode,
} from './stores/themeStore';
export {
  useInterfaceStore,
  createInterfaceStore,
  INTERFACE_STORE_KEY,
  INTERFACE_SCALES,
  type InterfaceState,
  type InterfaceScale,
  type KeyboardLayout,
  type DensityPreset,
  type TrayPosition,
  type PanelPosition,
} from './stores/interfaceStore';
export {
  useOnboardingTour,
  createOnboardingStore,
  ONBOARDING_STORE_KEY,
  ONBOARDING_STEPS,
  type OnboardingState,
  type OnboardingStep,
} from './stores/onboardingStore';
export { PRELOAD_RELOAD_FLAG, LEGACY_THEME_STORE_KEY } from './storageKeys';

// Session and platform
export { onSignOut } from './signOutHooks';
export { previewMemoryCache, type PreviewMemoryContents, type PreviewMemoryEntry } from './previewMemoryCache';
export { isDesktopShell, isInstalledApp, isMacPlatform } from './platform';
export {
  markUnsaved,
  clearUnsaved,
  hasUnsavedWork,
  whenNoUnsavedWork,
  useUnsavedWork,
  settleUnsavedWork,
  type UnsavedWorkHandlers,
} from './unsavedWork';
export {
  LeaveBlocker,
  useBeforeUnloadGuard,
  useLeaveConfirm,
  useLeaveGuard,
  useRouterHoldsLeaving,
  type LeaveBlockerProps,
  type LeaveConfirm,
  type LeaveGuard,
  type LeaveTexts,
} from './leaveGuard';

// Preferences and colours
export { useKeyboardLayout } from './useKeyboardLayout';
export { resolveDensityFlags, useDensityFlags, type DensityFlags } from './densityFlags';
export { darkenHex, canvasPalette, applyCanvasColor, CANVAS_VARIABLES, type CanvasPalette } from './colours';

// Shell
export { LoadingSpinner } from './LoadingSpinner';
export { readLocalItem } from './browserStorage';
export { routePatternOf } from './routePattern';

// Start-up and the app's own pages
export { applyEarlyTheme } from './earlyTheme';
export { applyAccent, applyThemeMode } from './colours';
export { useAutoLogout } from './autoLogout';
export { installPreloadErrorReload } from './preloadErrorReload';
export { registerServiceWorker, removeServiceWorkersAndCaches } from './serviceWorker';
export { PROJECT_PAGE } from './messages';
