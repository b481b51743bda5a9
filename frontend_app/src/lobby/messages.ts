// The lobby's own texts, in one place.
export const LOBBY_TEXTS = {
  welcome: 'Welcome — your vault is ready.',
  heading: 'Your Vaults',
  settings: 'Settings',
  logout: 'Log out',
  lockLocal: 'Lock this local profile',
  importTitle: 'Import a vault from a file',
  importLabel: 'Import',
  importing: 'Importing…',
  newTitle: 'Create a new vault or board',
  newLabel: 'New',
  mindMap: 'Mind map',
  mindMapLine: 'Tree-based idea mapping',
  board: 'Detective board',
  boardLine: 'Evidence board with cards & connections',
  loadFailed: 'Failed to load vaults',
  storageFailed: 'Failed to load storage summary',
  storageUnavailable: 'Storage summary unavailable: ',
  storageHeading: 'Total storage used',
  storagePhraseServer: ' stored encrypted on the service',
  storagePhraseLocal: ' used in local offline storage',
  newVaultPanel: 'New vault',
  newBoardPanel: 'New evidence board',
  vaultNamePlaceholder: 'Vault name...',
  boardNamePlaceholder: 'Board name...',
  create: 'Create',
  createBoard: 'Create board',
  creating: 'Creating...',
  cancel: 'Cancel',
  createFailed: 'Create failed',
  searchPlaceholder: 'Search by name, note or label…',
  clearSearch: 'Clear search',
  gridView: 'Grid view',
  tableView: 'Table view',
  loading: 'Loading vaults...',
  empty: 'No vaults yet.',
  createFirst: 'Create your first vault',
  importExisting: 'Import an existing file',
  noMatch: 'No vaults match your search.',
  decryptionError: '(decryption error)',
  importFailed: 'Import failed',
  importedVault: 'Imported vault',
  renameFailed: 'Rename failed',
  deleteFailed: 'Failed to delete vault',
  deleteTitle: 'Delete vault',
  deleteConfirm: 'Delete vault',
  deleteCancel: 'Keep vault',
  saveSettingsFailed: 'Failed to save vault settings',
  previewUnavailable: 'Preview unavailable',
  sharingCard: 'I’m sharing',
  sharedWithMe: 'Shared with me',
  showing: ' · showing these',
  clickToShow: ' · click to show',
  limitLowerTitle: 'Lower the version limit',
  limitLowerConfirm: 'Keep fewer versions',
  limitLowerCancel: 'Keep them all',
  localFolder: 'Local storage folder',
  activeFolder: 'Active folder: ',
  custom: ' (custom)',
  default: ' (default)',
  folderPlaceholder: '/path/to/folder',
  browse: 'Browse…',
  setFolder: 'Set folder',
  resetFolder: 'Use default',
} as const;

export function plural(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

export function deleteMessage(title: string | undefined): string {
  return `Permanently delete "${title || 'this vault'}" and all of its stored versions? This cannot be undone.`;
}

export function lowerLimitMessage(limit: number, stored: number): string {
  return `This vault holds ${plural(stored, 'stored version')}. Keeping at most ${limit} removes the oldest ${stored - limit} for good when the settings are saved.`;
}
