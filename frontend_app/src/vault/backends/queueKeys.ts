// Which master key the session seals under, by its id, for the change queue.
import { decryptTitle, deriveKeyId, encryptTitle } from '../../crypto';
import { useAuthStore } from '../../shell';

const ids = new WeakMap<Uint8Array, Promise<string>>();

/** The id of a master key, derived once per key. */
export function keyIdOf(masterKey: Uint8Array): Promise<string> {
  let id = ids.get(masterKey);
  if (!id) {
    id = deriveKeyId(masterKey);
    ids.set(masterKey, id);
  }
  return id;
}

/** The signed-in session's master key id; null while no keys are held. */
export async function sessionKeyId(): Promise<string | null> {
  const keys = useAuthStore.getState().sessionKeys;
  return keys ? keyIdOf(keys.masterKey) : null;
}

/** What the queue needs to move its sealed texts from one master key to the next. */
export interface QueueRekey {
  fromKeyId: string;
  toKeyId: string;
  /** One sealed text, opened with the old key and sealed again with the new one. */
  reseal: (sealed: string) => Promise<string>;
}

/** The re-sealing of a password change on this device, while the old key is still at hand. */
export async function queueRekey(oldMasterKey: Uint8Array, newMasterKey: Uint8Array): Promise<QueueRekey> {
  const [fromKeyId, toKeyId] = await Promise.all([keyIdOf(oldMasterKey), keyIdOf(newMasterKey)]);
  return {
    fromKeyId,
    toKeyId,
    reseal: async (sealed) => encryptTitle(await decryptTitle(sealed, oldMasterKey), newMasterKey),
  };
}
