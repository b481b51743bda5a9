/**
 * HKDF-SHA256 info strings. The texts are part of the stored format: every
 * title, file key, lobby record and document envelope was made with them.
 */
export const KDF_LABELS = {
  auth: 'dusk-fold-auth-v1',
  title: 'dusk-fold-title-v1',
  attachmentWrap: 'dusk-fold-attachment-wrap-v1',
  lobbyMeta: 'dusk-fold-lobby-meta-v1',
  dek: 'dusk-fold-dek-v1',
  keyId: 'dusk-fold-key-id-v1',
} as const;

export type KdfLabel = (typeof KDF_LABELS)[keyof typeof KDF_LABELS];
