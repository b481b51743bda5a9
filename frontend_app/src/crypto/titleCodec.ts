import { base64ToBytes, bytesToBase64, bytesToText, textToBytes } from './encoding';
import { openSealed, sealBytes } from './sealedEnvelope';
import { deriveTitleKey } from './subKeys';

/** A vault title or note, sealed under the title key, as Base64. */
export async function encryptTitle(text: string, masterKey: Uint8Array): Promise<string> {
  const key = await deriveTitleKey(masterKey);
  return bytesToBase64(await sealBytes(key, textToBytes(text)));
}

export async function decryptTitle(base64: string, masterKey: Uint8Array): Promise<string> {
  const sealed = base64ToBytes(base64);
  const key = await deriveTitleKey(masterKey);
  return bytesToText(await openSealed(key, sealed));
}
