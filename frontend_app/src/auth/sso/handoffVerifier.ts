// The desktop road's proof (hex SHA-256 of a random verifier): the service hands out a code only to the loopback
// port, and redeems it only for the page that holds the verifier.
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, randomBytes } from '../../crypto';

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
