import { CryptoError } from './cryptoError';
import { bytesToHex } from './encoding';
import { hkdfSha256 } from './hkdf';
import { KDF_LABELS } from './kdfLabels';
import { importAesKey } from './sealedEnvelope';

const MASTER_KEY_BYTES = 32;

function masterKeyMaterial(masterKey: Uint8Array, label: string): Promise<Uint8Array> {
  if (!(masterKey instanceof Uint8Array) || masterKey.length !== MASTER_KEY_BYTES) {
    throw new CryptoError('invalid-input');
  }
  return hkdfSha256(masterKey, label);
}

async function deriveAesKey(masterKey: Uint8Array, label: string): Promise<CryptoKey> {
  const raw = await masterKeyMaterial(masterKey, label);
  try {
    return await importAesKey(raw);
  } finally {
    raw.fill(0);
  }
}

/** The sign-in credential: 64 lower-case hex characters, never stored by the client. */
export async function deriveAuthToken(masterKey: Uint8Array): Promise<string> {
  const raw = await masterKeyMaterial(masterKey, KDF_LABELS.auth);
  try {
    return bytesToHex(raw);
  } finally {
    raw.fill(0);
  }
}

/** Key of vault titles and vault notes. */
export function deriveTitleKey(masterKey: Uint8Array): Promise<CryptoKey> {
  return deriveAesKey(masterKey, KDF_LABELS.title);
}

/** Key that wraps file keys of attachments marked "hkdf-attachment-v1". */
export function deriveAttachmentWrapKey(masterKey: Uint8Array): Promise<CryptoKey> {
  return deriveAesKey(masterKey, KDF_LABELS.attachmentWrap);
}

/** Key of the local-mode lobby record. */
export function deriveLobbyMetaKey(masterKey: Uint8Array): Promise<CryptoKey> {
  return deriveAesKey(masterKey, KDF_LABELS.lobbyMeta);
}

/**
 * A name for the master key that reveals nothing of it: 32 hex characters.
 * Changes kept on this device carry it, so none is sent sealed under a key
 * the account no longer uses.
 */
export async function deriveKeyId(masterKey: Uint8Array): Promise<string> {
  const raw = await masterKeyMaterial(masterKey, KDF_LABELS.keyId);
  try {
    return bytesToHex(raw.subarray(0, 16));
  } finally {
    raw.fill(0);
  }
}
