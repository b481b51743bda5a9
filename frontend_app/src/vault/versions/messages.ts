export const VERSION_TEXTS = {
  heading: 'Version History',
  close: 'Close',
  loading: 'Loading versions…',
  loadFailed: 'Failed to load versions',
  empty: 'No saved versions found.',
  latest: 'Latest',
  load: 'Load',
  loadingVersion: 'Loading…',
  loadHint: 'Restore this version into the editor',
  cannotLoadHint: 'Cannot restore — encryption data unavailable for this version',
  deleteHint: 'Delete this version permanently',
  deleteFailed: 'Failed to delete version',
  confirmTitle: 'Delete saved version',
  confirmLabel: 'Delete version',
  cancelLabel: 'Keep version',
} as const;

export function deleteVersionMessage(longDate: string): string {
  return `Permanently delete the saved version from ${longDate}? This removes only this version and cannot be undone.`;
}
