// Client-side cryptography: encodings, the sealed envelope, password-derived
// keys, the hybrid DEK envelope and the content codecs. Stateless throughout.
export type { SessionKeys } from './sessionKeys';

export { CryptoError, CRYPTO_ERROR_TEXTS, type CryptoErrorCode } from './cryptoError';
export {
  bytesToBase64,
  base64ToBytes,
  bytesToHex,
  bytesToText,
  concatBytes,
  jsonToBytes,
  textToBytes,
} from './encoding';
export { randomBytes } from './randomBytes';
export {
  AES_KEY_BYTES,
  importAesKey,
  openSealed,
  sealBytes,
  SEALED_IV_BYTES,
  SEALED_OVERHEAD_BYTES,
  SEALED_TAG_BYTES,
} from './sealedEnvelope';
export { DEFAULT_ARGON2_PARAMS, MIN_SALT_BYTES, type Argon2Params } from './argon2Params';
export { deriveMasterKey } from './deriveMasterKey';
export { KDF_LABELS } from './kdfLabels';
export { deriveAttachmentWrapKey, deriveAuthToken, deriveKeyId, deriveLobbyMetaKey, deriveTitleKey } from './subKeys';
export { generateKeyPairs, type KeyPairs } from './keyPairs';
export { combineSharedSecrets, DEK_BYTES, unwrapDek, wrapDek, wrapNewDek, type DekEnvelope } from './dekEnvelope';
export { generateSharePassphrase, SHARE_PASSPHRASE_ALPHABET, SHARE_PASSPHRASE_MIN_LENGTH } from './sharePassphrase';
export { decryptTitle, encryptTitle } from './titleCodec';
export { decryptJsonDocument, encryptJsonDocument } from './jsonDocumentCodec';
export { decryptTree, decryptTreeChecked, encryptTree, type DecryptedTree, type StoredMapDocument } from './treeCodec';
