// After a password change the service has forgotten every remembered device:
// this browser's record points at nothing and its key wraps the old master key.
import { authApi } from '../../../api';
import { rememberThisDevice } from '../deviceKeys';
import { forgetDeviceKey } from '../deviceKeyStore';

export interface RememberRoads {
  remember: typeof rememberThisDevice;
  register: typeof authApi.registerUnlockMethod;
  forget: typeof forgetDeviceKey;
}

const serviceRoads: RememberRoads = {
  remember: rememberThisDevice,
  register: (input) => authApi.registerUnlockMethod(input),
  forget: forgetDeviceKey,
};

/** Drops this browser's stale record; failures only leave a record that no longer unlocks. */
export async function forgetStaleDevice(subject: string | null, roads: RememberRoads = serviceRoads): Promise<void> {
  if (!subject) return;
  try {
    await roads.forget(subject);
  } catch {
    // Nothing to undo.
  }
}

/** Remembers this browser under the new master key; false when it could not be, with nothing left behind. */
export async function rememberAgain(
  subject: string,
  masterKey: Uint8Array,
  roads: RememberRoads = serviceRoads,
): Promise<boolean> {
  try {
    const device = await roads.remember(subject, masterKey);
    await roads.register({
      id: device.methodId,
      kind: 'device',
      label: device.label,
      wrapped_master_key: device.wrappedMasterKey,
    });
    return true;
  } catch {
    await forgetStaleDevice(subject, roads);
    return false;
  }
}
