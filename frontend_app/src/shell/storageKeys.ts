// Browser storage keys the shell reads or writes. Kept free of imports so
// the entry script can use them without pulling in any store.
export const AUTH_STORE_KEY = 'cobaltnest-auth';
export const MODE_STORE_KEY = 'cobaltnest-mode';
export const THEME_STORE_KEY = 'cobaltnest-theme';
/** The theme store's key in earlier versions; only the early theme reads it. */
export const LEGACY_THEME_STORE_KEY = 'dusk-fold-theme';
export const INTERFACE_STORE_KEY = 'cobaltnest-ui';
export const ONBOARDING_STORE_KEY = 'cobaltnest-onboarding';
/** Session flag: an automatic reload after a failed lazy load happened lately. */
export const PRELOAD_RELOAD_FLAG = 'cbn-preload-error-reload';
export const LEGACY_PREVIEW_CACHE_PREFIX = 'duskfold-vault-preview-cache-';
