// The support team's public key is pinned by its fingerprint at build time,
// so a server that hands out another key cannot read new conversations.
import type { AdminPublicKey } from '../../api';
import { base64ToBytes, bytesToHex, concatBytes } from '../../crypto';
import type { PublicKeyPair } from './threadKeys';

const X25519_PUBLIC_BYTES = 32;
const ML_KEM_768_PUBLIC_BYTES = 1184;

/** Lower-case hex SHA-256 over the X25519 public key followed by the ML-KEM-768 one. */
export async function supportKeyFingerprint(key: PublicKeyPair): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', concatBytes(key.classical, key.pq));
  return bytesToHex(new Uint8Array(digest));
}

/** The fingerprint this build trusts (a build setting), or '' when none was set. */
export function pinnedSupportFingerprint(): string {
  const raw: unknown = import.meta.env?.VITE_CBN_SUPPORT_KEY_FINGERPRINT;
  return typeof raw === 'string'
    ? raw
        .trim()
        .toLowerCase()
        .replace(/[^0-9a-f]/g, '')
    : '';
}

export type SupportKeyCheck = { ok: true; key: PublicKeyPair } | { ok: false; reason: 'unavailable' | 'mismatch' };

/** Whether the service's support key may be sealed for, given the pinned fingerprint ('' for none). */
export async function checkSupportKey(record: AdminPublicKey, pinned: string): Promise<SupportKeyCheck> {
  if (!record.configured || !record.classical_public_key || !record.pq_public_key) {
    return { ok: false, reason: 'unavailable' };
  }
  let key: PublicKeyPair;
  try {
    key = { classical: base64ToBytes(record.classical_public_key), pq: base64ToBytes(record.pq_public_key) };
  } catch {
    return { ok: false, reason: 'unavailable' };
  }
  if (key.classical.length !== X25519_PUBLIC_BYTES || key.pq.length !== ML_KEM_768_PUBLIC_BYTES) {
    return { ok: false, reason: 'unavailable' };
  }
  if (pinned !== '' && (await supportKeyFingerprint(key)) !== pinned) return { ok: false, reason: 'mismatch' };
  return { ok: true, key };
}
