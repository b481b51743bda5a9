import type { KeyBundle } from '../../../api';
import {
  bytesToBase64,
  DEFAULT_ARGON2_PARAMS,
  generateKeyPairs,
  importAesKey,
  randomBytes,
  sealBytes,
} from '../../../crypto';

/** A key bundle sealed under a random master key, without the cost of Argon2id. */
export async function keyBundleFixture(masterKey: Uint8Array = randomBytes(32)): Promise<{
  masterKey: Uint8Array;
  bundle: KeyBundle;
}> {
  const pairs = generateKeyPairs();
  const key = await importAesKey(masterKey);
  return {
    masterKey,
    bundle: {
      argon2_salt: bytesToBase64(randomBytes(16)),
      argon2_params: { ...DEFAULT_ARGON2_PARAMS },
      classical_public_key: bytesToBase64(pairs.classical.publicKey),
      pq_public_key: bytesToBase64(pairs.pq.publicKey),
      classical_priv_encrypted: bytesToBase64(await sealBytes(key, pairs.classical.privateKey)),
      pq_priv_encrypted: bytesToBase64(await sealBytes(key, pairs.pq.secretKey)),
    },
  };
}
