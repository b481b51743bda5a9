// Texts the offline backend fails with; pages show them as they are.
export const OFFLINE_TEXTS = {
  listUnavailable: 'Vault list is not available offline. Connect to the internet to load your vaults.',
  vaultUnavailable: 'This vault is not available offline. Connect to the internet to open it.',
  createNeedsNetwork: 'Creating a new vault requires an internet connection.',
  deleteNeedsNetwork: 'Deleting a vault requires an internet connection.',
  blobNotCached:
    'Vault data is not cached for offline use. Open this vault once while online to enable offline access.',
  blobCacheMissing: 'Offline blob cache missing',
  databaseBlocked: 'IndexedDB blocked',
  changeNotKept: 'This change could not be kept for offline sync',
  sealedUnderOldPassword:
    'This change was saved on this device before your password was changed, and it can no longer be sent. Open the vault and save it again to keep it, or discard it',
  recordWithoutContent: 'The saved content that goes with this key change was never kept',
} as const;
