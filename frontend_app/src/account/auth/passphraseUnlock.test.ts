import 'fake-indexeddb/auto';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { ApiError, authApi, type KeyBundle, type RegisterInput } from '../../api';
import { base64ToBytes } from '../../crypto';
import { makeAccountMaterial } from './accountRoads';
import { openWrappedMasterKey } from './deviceKeys';
import { loadDeviceKey } from './deviceKeyStore';
import { PEER_CHECK_MESSAGES, UNLOCK_MESSAGES } from './messages';
import { unlockWithPassphrase } from './passphraseUnlock';

const PASSPHRASE = 'my vault passphrase';
let bundle: KeyBundle;
let masterKey: Uint8Array;

beforeAll(async () => {
  const material = await makeAccountMaterial('ada', PASSPHRASE, '');
  const { username: _u, auth_token: _t, turnstile_token: _c, ...rest }: RegisterInput = material.body;
  bundle = rest;
  masterKey = material.keys.masterKey;
});

afterEach(() => vi.restoreAllMocks());

describe('unlockWithPassphrase', () => {
  it('opens the session from the bundle without remembering anything', async () => {
    vi.spyOn(authApi, 'getKeyBundle').mockResolvedValue(bundle);
    const register = vi.spyOn(authApi, 'registerUnlockMethod');
    const result = await unlockWithPassphrase(PASSPHRASE, 'sub-plain', false);
    expect(result.ok && result.keys.masterKey).toEqual(masterKey);
    expect(result.ok && result.notice).toBe('');
    expect(register).not.toHaveBeenCalled();
    expect(await loadDeviceKey('sub-plain')).toBeNull();
  });

  it.each<[string, string, () => void, string]>([
    ['an empty passphrase asks nothing', '  ', () => {}, UNLOCK_MESSAGES.required],
    [
      'a wrong passphrase',
      'not it',
      () => vi.spyOn(authApi, 'getKeyBundle').mockResolvedValue(bundle),
      UNLOCK_MESSAGES.wrong,
    ],
    [
      'a bundle that cannot be fetched shows the service message',
      PASSPHRASE,
      () => vi.spyOn(authApi, 'getKeyBundle').mockRejectedValue(new ApiError(500, 'Database unavailable')),
      'Database unavailable',
    ],
    [
      'a failure without a message',
      PASSPHRASE,
      () => vi.spyOn(authApi, 'getKeyBundle').mockRejectedValue(new ApiError(401, '')),
      UNLOCK_MESSAGES.expired,
    ],
    [
      'weak parameters stop before deriving',
      PASSPHRASE,
      () =>
        vi
          .spyOn(authApi, 'getKeyBundle')
          .mockResolvedValue({ ...bundle, argon2_params: { m_cost: 64, t_cost: 1, p_cost: 1 } }),
      PEER_CHECK_MESSAGES.argon2Params,
    ],
  ])('%s', async (_name, passphrase, arrange, expected) => {
    arrange();
    expect(await unlockWithPassphrase(passphrase, 'sub', false)).toEqual({ ok: false, error: expected });
  });

  it('remembers the device: registers a copy that this browser alone opens', async () => {
    vi.spyOn(authApi, 'getKeyBundle').mockResolvedValue(bundle);
    const register = vi.spyOn(authApi, 'registerUnlockMethod').mockResolvedValue(undefined);
    const result = await unlockWithPassphrase(PASSPHRASE, 'sub-remember', true);
    expect(result).toMatchObject({ ok: true, notice: '' });
    const sent = register.mock.calls[0]![0];
    const record = await loadDeviceKey('sub-remember');
    expect(sent).toMatchObject({ id: record!.methodId, kind: 'device', label: 'Browser' });
    expect(base64ToBytes(sent.wrapped_master_key)).toHaveLength(60);
    expect(await openWrappedMasterKey(record!, sent.wrapped_master_key)).toEqual(masterKey);
  });

  it('a failed registration leaves no record behind and still unlocks', async () => {
    vi.spyOn(authApi, 'getKeyBundle').mockResolvedValue(bundle);
    vi.spyOn(authApi, 'registerUnlockMethod').mockRejectedValue(new ApiError(500, 'nope'));
    const result = await unlockWithPassphrase(PASSPHRASE, 'sub-failed', true);
    expect(result).toMatchObject({ ok: true, notice: UNLOCK_MESSAGES.notRemembered });
    expect(await loadDeviceKey('sub-failed')).toBeNull();
  });

  it('sends no copy of the master key with a swapped public key', async () => {
    const other = await makeAccountMaterial('bob', PASSPHRASE, '');
    vi.spyOn(authApi, 'getKeyBundle').mockResolvedValue({ ...bundle, pq_public_key: other.body.pq_public_key });
    const register = vi.spyOn(authApi, 'registerUnlockMethod');
    expect(await unlockWithPassphrase(PASSPHRASE, 'sub-swap', true)).toEqual({
      ok: false,
      error: PEER_CHECK_MESSAGES.keyMismatch,
    });
    expect(register).not.toHaveBeenCalled();
    expect(await loadDeviceKey('sub-swap')).toBeNull();
  });
});
