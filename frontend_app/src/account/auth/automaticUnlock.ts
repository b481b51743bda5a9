import { authApi, type KeyBundle } from '../../api';
import type { SessionKeys } from '../../crypto';
import { openWrappedMasterKey } from './deviceKeys';
import { forgetDeviceKey, loadDeviceKey } from './deviceKeyStore';
import { openKeyBundle } from './openKeyBundle';

export type AutomaticUnlockOutcome =
  | { kind: 'unlocked'; keys: SessionKeys }
  /** No subject or no record here: the user types the passphrase. */
  | { kind: 'no-record' }
  /** This record's key cannot open the service's copy; the record was forgotten. */
  | { kind: 'forgotten' }
  /** The service or the bundle failed; the record stays for next time. */
  | { kind: 'failed' }
  /** A newer attempt overtook this one, or the dialog went away. */
  | { kind: 'stale' };

export interface AutomaticUnlockDeps {
  getWrappedMasterKey: (methodId: string) => Promise<{ wrapped_master_key: string }>;
  getKeyBundle: () => Promise<KeyBundle>;
}

const serviceDeps: AutomaticUnlockDeps = {
  getWrappedMasterKey: (methodId) => authApi.getWrappedMasterKey(methodId),
  getKeyBundle: () => authApi.getKeyBundle(),
};

/**
 * One automatic attempt with this browser's remembered key. It sets nothing
 * itself: the caller opens the session with the answered keys unless the
 * attempt went stale meanwhile. Failures are answered, never thrown.
 */
export async function attemptAutomaticUnlock(
  subject: string | null,
  isStale: () => boolean,
  deps: AutomaticUnlockDeps = serviceDeps,
): Promise<AutomaticUnlockOutcome> {
  if (!subject) return { kind: 'no-record' };
  const record = await loadDeviceKey(subject);
  if (isStale()) return { kind: 'stale' };
  if (!record) return { kind: 'no-record' };
  try {
    const { wrapped_master_key } = await deps.getWrappedMasterKey(record.methodId);
    const masterKey = await openWrappedMasterKey(record, wrapped_master_key);
    if (!masterKey) {
      await forgetDeviceKey(subject);
      return isStale() ? { kind: 'stale' } : { kind: 'forgotten' };
    }
    if (isStale()) return { kind: 'stale' };
    const bundle = await deps.getKeyBundle();
    const keys = await openKeyBundle(masterKey, bundle);
    return isStale() ? { kind: 'stale' } : { kind: 'unlocked', keys };
  } catch {
    return isStale() ? { kind: 'stale' } : { kind: 'failed' };
  }
}
