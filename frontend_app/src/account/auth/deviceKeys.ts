import { base64ToBytes, bytesToBase64, randomBytes } from '../../crypto';
import { describeDevice } from './describeDevice';
import { saveDeviceKey, type DeviceKeyRecord } from './deviceKeyStore';

const IV_BYTES = 12;
const MASTER_KEY_BYTES = 32;

export interface RememberedDevice {
  methodId: string;
  wrappedMasterKey: string;
  label: string;
}

/**
 * Makes this browser's own key, keeps it here, and answers the master key
 * sealed under it: the only form in which the service ever sees it.
 */
export async function rememberThisDevice(subject: string, masterKey: Uint8Array): Promise<RememberedDevice> {
  const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  const methodId = crypto.randomUUID();
  const iv = randomBytes(IV_BYTES);
  const sealed = new Uint8Array(
    await crypto.subtle.encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, new Uint8Array(masterKey)),
  );
  const wrapped = new Uint8Array(IV_BYTES + sealed.length);
  wrapped.set(iv, 0);
  wrapped.set(sealed, IV_BYTES);
  await saveDeviceKey({ userId: subject, methodId, key });
  return { methodId, wrappedMasterKey: bytesToBase64(wrapped), label: describeDevice() };
}

/** The master key from the service's wrapped copy, or null when this record's key cannot open it. */
export async function openWrappedMasterKey(record: DeviceKeyRecord, wrapped: string): Promise<Uint8Array | null> {
  try {
    const bytes = base64ToBytes(wrapped);
    if (bytes.length <= IV_BYTES) return null;
    const plain = new Uint8Array(
      await crypto.subtle.decrypt(
        { name: 'AES-GCM', iv: bytes.subarray(0, IV_BYTES), tagLength: 128 },
        record.key,
        bytes.subarray(IV_BYTES),
      ),
    );
    // Anything but a 32-byte key is no master key of ours.
    return plain.length === MASTER_KEY_BYTES ? plain : null;
  } catch {
    return null;
  }
}
