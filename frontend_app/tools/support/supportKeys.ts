// The support team's key files. The private file never leaves the support
// team's machine; the public file is what the service is given.
import { base64ToBytes, bytesToBase64, generateKeyPairs } from '../../src/crypto';
import { supportKeyFingerprint } from '../../src/account/support/supportKeyPin';

export interface SupportPrivateKey {
  classical_public_key: string;
  pq_public_key: string;
  classical_private_key: string;
  pq_private_key: string;
}

export interface SupportPublicKeyFile {
  classical_public_key: string;
  pq_public_key: string;
}

export function newSupportKeys(): SupportPrivateKey {
  const k = generateKeyPairs();
  return {
    classical_public_key: bytesToBase64(k.classical.publicKey),
    pq_public_key: bytesToBase64(k.pq.publicKey),
    classical_private_key: bytesToBase64(k.classical.privateKey),
    pq_private_key: bytesToBase64(k.pq.secretKey),
  };
}

export function publicPart(k: SupportPrivateKey): SupportPublicKeyFile {
  return { classical_public_key: k.classical_public_key, pq_public_key: k.pq_public_key };
}

export function fingerprintOf(k: SupportPublicKeyFile): Promise<string> {
  return supportKeyFingerprint({
    classical: base64ToBytes(k.classical_public_key),
    pq: base64ToBytes(k.pq_public_key),
  });
}

/** Reads a private key file's text; throws a sentence naming what is wrong. */
export function parsePrivateKey(text: string): SupportPrivateKey {
  let j: unknown;
  try {
    j = JSON.parse(text);
  } catch {
    throw new Error('the key file is not JSON');
  }
  const o = j as Partial<SupportPrivateKey>;
  const sizes: [keyof SupportPrivateKey, number][] = [
    ['classical_public_key', 32],
    ['pq_public_key', 1184],
    ['classical_private_key', 32],
    ['pq_private_key', 2400],
  ];
  for (const [field, size] of sizes) {
    const v = o[field];
    let n = -1;
    try {
      n = typeof v === 'string' ? base64ToBytes(v).length : -1;
    } catch {
      n = -1;
    }
    if (n !== size) throw new Error(`the key file's ${field} is missing or not ${size} bytes of Base64`);
  }
  return o as SupportPrivateKey;
}
