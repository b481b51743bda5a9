import { CryptoError } from './cryptoError';
import { bytesToText, jsonToBytes } from './encoding';
import { importAesKey, openSealed, sealBytes } from './sealedEnvelope';

/** Compact JSON of a document, sealed under its DEK: the raw vault blob. */
export async function sealJson(document: unknown, dek: Uint8Array): Promise<Uint8Array> {
  const key = await importAesKey(dek);
  return sealBytes(key, jsonToBytes(document));
}

/** Opens a vault blob and parses its JSON; text that is not JSON fails. */
export async function openJson(sealed: Uint8Array, dek: Uint8Array): Promise<unknown> {
  const key = await importAesKey(dek);
  const text = bytesToText(await openSealed(key, sealed));
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw new CryptoError('not-json');
  }
}

/** Any JSON document (a board, say) to sealed bytes, with no check of the content. */
export function encryptJsonDocument(document: unknown, dek: Uint8Array): Promise<Uint8Array> {
  return sealJson(document, dek);
}

export async function decryptJsonDocument<T = unknown>(sealed: Uint8Array, dek: Uint8Array): Promise<T> {
  return (await openJson(sealed, dek)) as T;
}
