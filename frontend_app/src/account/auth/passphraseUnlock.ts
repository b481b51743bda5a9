import { authApi } from '../../api';
import { base64ToBytes, deriveMasterKey, importAesKey, openSealed, type SessionKeys } from '../../crypto';
import { servedArgon2Params } from './argon2Bounds';
import { rememberThisDevice } from './deviceKeys';
import { forgetDeviceKey } from './deviceKeyStore';
import { errorMessage } from './errorMessage';
import { UNLOCK_MESSAGES } from './messages';
import { openKeyBundle } from './openKeyBundle';

export type PassphraseUnlockResult = { ok: true; keys: SessionKeys; notice: string } | { ok: false; error: string };

/**
 * The passphrase road of the unlock dialog. The passphrase is checked here,
 * against the sealed private key; the service sees only the bundle read.
 */
export async function unlockWithPassphrase(
  passphrase: string,
  subject: string | null,
  remember: boolean,
): Promise<PassphraseUnlockResult> {
  if (passphrase.trim() === '') return { ok: false, error: UNLOCK_MESSAGES.required };
  let bundle;
  try {
    bundle = await authApi.getKeyBundle();
  } catch (err) {
    return { ok: false, error: errorMessage(err, UNLOCK_MESSAGES.expired) };
  }
  try {
    const masterKey = await deriveMasterKey(passphrase, bundle.argon2_salt, servedArgon2Params(bundle.argon2_params));
    try {
      await openSealed(await importAesKey(masterKey), base64ToBytes(bundle.classical_priv_encrypted));
    } catch {
      return { ok: false, error: UNLOCK_MESSAGES.wrong };
    }
    // Checked before remembering, so no copy of the key goes to a service that fails the check.
    const keys = await openKeyBundle(masterKey, bundle);
    let notice = '';
    if (remember && subject) {
      try {
        const device = await rememberThisDevice(subject, masterKey);
        await authApi.registerUnlockMethod({
          id: device.methodId,
          kind: 'device',
          label: device.label,
          wrapped_master_key: device.wrappedMasterKey,
        });
      } catch {
        await forgetDeviceKey(subject);
        notice = UNLOCK_MESSAGES.notRemembered;
      }
    }
    return { ok: true, keys, notice };
  } catch (err) {
    return { ok: false, error: errorMessage(err, UNLOCK_MESSAGES.failed) };
  }
}
