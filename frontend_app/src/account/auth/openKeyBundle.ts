import type { SealedKeyPairs } from '../../api';
import { base64ToBytes, importAesKey, openSealed, type SessionKeys } from '../../crypto';
import { assertPublicKeysMatch } from './keyMatch';

/**
 * Opens both sealed private keys with the master key and checks the public
 * keys against them. Fails when either key does not open (a wrong password)
 * or the public keys belong to someone else.
 */
export async function openKeyBundle(masterKey: Uint8Array, bundle: SealedKeyPairs): Promise<SessionKeys> {
  const key = await importAesKey(masterKey);
  const classicalPrivKey = await openSealed(key, base64ToBytes(bundle.classical_priv_encrypted));
  const pqPrivKey = await openSealed(key, base64ToBytes(bundle.pq_priv_encrypted));
  const keys: SessionKeys = {
    masterKey,
    classicalPrivKey,
    pqPrivKey,
    classicalPubKey: base64ToBytes(bundle.classical_public_key),
    pqPubKey: base64ToBytes(bundle.pq_public_key),
  };
  assertPublicKeysMatch(keys);
  return keys;
}
