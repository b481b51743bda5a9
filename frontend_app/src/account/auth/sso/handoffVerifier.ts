// The desktop road's proof (hex SHA-256 of a random verifier): the service hands out a code only to the loopback
// port, and redeems it only for the page that holds the verifier.
import { sha256 } from '@noble/hashes/sha2.js';
// Straight from their modules: the crypto barrel would bring the ciphers
// onto the sign-in page's start-up path.
import { bytesToHex } from '../../../crypto/encoding';
import { randomBytes } from '../../../crypto/randomBytes';

export interface HandoffPair {
  verifier: string;
  challenge: string;
}

export function handoffChallengeOf(verifier: string): string {
  return bytesToHex(sha256(new TextEncoder().encode(verifier)));
}

export function makeHandoffPair(): HandoffPair {
  const verifier = bytesToHex(randomBytes(32));
  return { verifier, challenge: handoffChallengeOf(verifier) };
}
