import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../api';
import { attemptAutomaticUnlock, type AutomaticUnlockDeps } from './automaticUnlock';
import { rememberThisDevice } from './deviceKeys';
import { DEVICE_DB_NAME, loadDeviceKey } from './deviceKeyStore';
import { keyBundleFixture } from './testing/keyBundleFixture';

const SUBJECT = 'user-1';

beforeEach(async () => {
  await new Promise<void>((resolve) => {
    const request = indexedDB.deleteDatabase(DEVICE_DB_NAME);
    request.onsuccess = request.onerror = () => resolve();
  });
});

/** A remembered device whose service copy and bundle the test can change. */
async function rememberedDevice() {
  const { masterKey, bundle } = await keyBundleFixture();
  const remembered = await rememberThisDevice(SUBJECT, masterKey);
  const deps = {
    getWrappedMasterKey: vi.fn<AutomaticUnlockDeps['getWrappedMasterKey']>(async (id) => {
      if (id !== remembered.methodId) throw new ApiError(404, 'Unlock method not found');
      return { wrapped_master_key: remembered.wrappedMasterKey };
    }),
    getKeyBundle: vi.fn<AutomaticUnlockDeps['getKeyBundle']>(async () => bundle),
  };
  return { masterKey, bundle, remembered, deps };
}

const fresh = () => false;

describe('attemptAutomaticUnlock', () => {
  it('opens the session keys with the remembered key', async () => {
    const { masterKey, deps } = await rememberedDevice();
    const outcome = await attemptAutomaticUnlock(SUBJECT, fresh, deps);
    expect(outcome.kind).toBe('unlocked');
    if (outcome.kind === 'unlocked') expect(outcome.keys.masterKey).toEqual(masterKey);
  });

  it('asks nothing of the service without a subject or a record', async () => {
    const { deps } = await rememberedDevice();
    expect(await attemptAutomaticUnlock(null, fresh, deps)).toEqual({ kind: 'no-record' });
    expect(await attemptAutomaticUnlock('someone-else', fresh, deps)).toEqual({ kind: 'no-record' });
    expect(deps.getWrappedMasterKey).not.toHaveBeenCalled();
  });

  it('keeps the record when the method was revoked elsewhere', async () => {
    const { deps } = await rememberedDevice();
    deps.getWrappedMasterKey.mockRejectedValueOnce(new ApiError(404, 'Unlock method not found'));
    expect(await attemptAutomaticUnlock(SUBJECT, fresh, deps)).toEqual({ kind: 'failed' });
    expect(await loadDeviceKey(SUBJECT)).not.toBeNull();
  });

  it('forgets the record when its key cannot open the service copy', async () => {
    const { deps } = await rememberedDevice();
    const foreign = await rememberThisDevice('other', new Uint8Array(32));
    deps.getWrappedMasterKey.mockResolvedValueOnce({ wrapped_master_key: foreign.wrappedMasterKey });
    expect(await attemptAutomaticUnlock(SUBJECT, fresh, deps)).toEqual({ kind: 'forgotten' });
    expect(await loadDeviceKey(SUBJECT)).toBeNull();
    expect(deps.getKeyBundle).not.toHaveBeenCalled();
  });

  it('keeps the record when the bundle no longer opens (a password changed since)', async () => {
    const { deps } = await rememberedDevice();
    deps.getKeyBundle.mockResolvedValueOnce((await keyBundleFixture()).bundle);
    expect(await attemptAutomaticUnlock(SUBJECT, fresh, deps)).toEqual({ kind: 'failed' });
    expect(await loadDeviceKey(SUBJECT)).not.toBeNull();
  });

  it('refuses a bundle whose public key was swapped', async () => {
    const { deps, bundle } = await rememberedDevice();
    const other = (await keyBundleFixture()).bundle;
    deps.getKeyBundle.mockResolvedValueOnce({ ...bundle, pq_public_key: other.pq_public_key });
    expect(await attemptAutomaticUnlock(SUBJECT, fresh, deps)).toEqual({ kind: 'failed' });
  });

  it('an attempt overtaken while the service answers changes nothing more', async () => {
    const { deps } = await rememberedDevice();
    let stale = false;
    deps.getWrappedMasterKey.mockImplementationOnce(async (id) => {
      stale = true;
      return deps.getWrappedMasterKey(id);
    });
    expect(await attemptAutomaticUnlock(SUBJECT, () => stale, deps)).toEqual({ kind: 'stale' });
    expect(deps.getKeyBundle).not.toHaveBeenCalled();
  });

  it('an attempt overtaken while the bundle opens answers no keys', async () => {
    const { deps, bundle } = await rememberedDevice();
    let stale = false;
    deps.getKeyBundle.mockImplementationOnce(async () => {
      stale = true;
      return bundle;
    });
    expect(await attemptAutomaticUnlock(SUBJECT, () => stale, deps)).toEqual({ kind: 'stale' });
  });
});
