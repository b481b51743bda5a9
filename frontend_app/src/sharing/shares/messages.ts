export const SHARE_TEXTS = {
  missingSalt: 'Share metadata is missing the passphrase salt',
  unknownFormat: 'This share was made in a format this app does not understand.',
  kdfRefused: 'This share asks for key-derivation settings outside the safe limits, so it was not opened.',
  passphraseRequired: 'A share passphrase is required.',
  passphraseShort: 'Use a share passphrase of at least 12 characters, or press Generate.',
  passphraseMismatch: 'The share passphrase confirmation does not match.',
  expiryTooLong: 'Choose an expiry of at most 36500 days.',
  createFailed: 'Failed to create encrypted share',
  created: 'Encrypted share created',
  linkCopied: 'Share link copied',
  clipboardFailed: 'Clipboard write failed. Copy the share URL manually from the share list.',
  revokeTitle: 'Revoke encrypted share',
  revokeMessage: (name: string) =>
    `Revoke ${name}? This blocks future downloads but cannot retract files that were already downloaded.`,
  revokeLabel: 'Revoke share',
  revokeFailed: 'Failed to revoke share',
  missingShareId: 'Missing share id',
  loadFailed: 'Failed to load shared vault',
  enterPassphrase: 'Enter the share passphrase to decrypt this vault.',
  decryptFailed: 'Could not decrypt this share. Check the passphrase and try again.',
  downloadFailed: 'Failed to download shared attachment',
  importFailed: 'Failed to import shared vault',
  imported: (n: number) =>
    n === 0 ? 'Imported vault.' : `Imported vault with ${n} ${n === 1 ? 'attachment' : 'attachments'}.`,
  importedLocalWithout: (names: string[]) =>
    `Imported vault. These files stay in the share, local vaults cannot hold them: ${names.join(', ')}.`,
} as const;

export const SHARE_MAX_EXPIRY_DAYS = 36500;
