import { mlKemKeygen } from './mlKem768';
import { x25519PrivateKey, x25519PublicKey } from './x25519';

/** The user's two key pairs, raw bytes. */
export interface KeyPairs {
  classical: { publicKey: Uint8Array; privateKey: Uint8Array };
  pq: { publicKey: Uint8Array; secretKey: Uint8Array };
}

/** A fresh X25519 key pair and a fresh ML-KEM-768 key pair. */
export function generateKeyPairs(): KeyPairs {
  const privateKey = x25519PrivateKey();
  const publicKey = x25519PublicKey(privateKey);
  const pq = mlKemKeygen();
  return { classical: { publicKey, privateKey }, pq: { publicKey: pq.publicKey, secretKey: pq.secretKey } };
}
