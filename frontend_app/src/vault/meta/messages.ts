export const LOBBY_META_TEXTS = {
  writeFailed: 'Failed to save your labels',
  recordUnreadable:
    'Your saved labels and card colours could not be opened on this device. They are kept and will be read again after the next unlock.',
  settingsUnreadable: 'Failed to load your labels',
} as const;
