import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToBase64, randomBytes } from '../../crypto';
import { openWrappedMasterKey, rememberThisDevice } from './deviceKeys';
import { DEVICE_DB_NAME, forgetDeviceKey, loadDeviceKey, saveDeviceKey, type DeviceKeyRecord } from './deviceKeyStore';

async function deleteDatabase() {
  await new Promise<void>((resolve) => {
    const request = indexedDB.deleteDatabase(DEVICE_DB_NAME);
    request.onsuccess = request.onerror = () => resolve();
  });
}

async function freshRecord(userId = 'u1'): Promise<DeviceKeyRecord> {
  const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  return { userId, methodId: crypto.randomUUID(), key };
}

beforeEach(deleteDatabase);

describe('rememberThisDevice', () => {
  it('keeps a key that cannot be exported and answers a 60-byte copy only it opens', async () => {
    const masterKey = randomBytes(32);
    const remembered = await rememberThisDevice('u1', masterKey);
    expect(remembered.methodId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(base64ToBytes(remembered.wrappedMasterKey)).toHaveLength(60);
    expect(remembered.label).toBe('Browser');

    const record = await loadDeviceKey('u1');
    expect(record?.methodId).toBe(remembered.methodId);
    expect(record?.key.extractable).toBe(false);
    expect(await openWrappedMasterKey(record!, remembered.wrappedMasterKey)).toEqual(masterKey);
  });

  it('replaces the earlier record of the same subject and leaves others alone', async () => {
    const first = await rememberThisDevice('u1', randomBytes(32));
    await rememberThisDevice('u2', randomBytes(32));
    const second = await rememberThisDevice('u1', randomBytes(32));
    expect((await loadDeviceKey('u1'))?.methodId).toBe(second.methodId);
    expect(second.methodId).not.toBe(first.methodId);
    expect(await loadDeviceKey('u2')).not.toBeNull();
    await forgetDeviceKey('u1');
    expect(await loadDeviceKey('u1')).toBeNull();
    expect(await loadDeviceKey('u2')).not.toBeNull();
  });
});

describe('openWrappedMasterKey', () => {
  it.each<[string, (record: DeviceKeyRecord, wrapped: Uint8Array) => Promise<string> | string]>([
    [
      'a copy made under another device key',
      async (_r, _w) => (await rememberThisDevice('other', randomBytes(32))).wrappedMasterKey,
    ],
    ['a copy with one altered byte', (_r, w) => bytesToBase64(w.map((b, i) => (i === 30 ? b ^ 1 : b)))],
    ['only the 12 IV bytes', (_r, w) => bytesToBase64(w.slice(0, 12))],
    ['nothing at all', () => ''],
    ['text that is not Base64', () => 'not*base64'],
  ])('answers null for %s', async (_name, make) => {
    const masterKey = randomBytes(32);
    const remembered = await rememberThisDevice('u1', masterKey);
    const record = (await loadDeviceKey('u1'))!;
    const wrapped = await make(record, base64ToBytes(remembered.wrappedMasterKey));
    expect(await openWrappedMasterKey(record, wrapped)).toBeNull();
  });
});

describe('device key store', () => {
  it('counts a record of the wrong shape, or under another subject, as none', async () => {
    const record = await freshRecord('u1');
    await saveDeviceKey({ ...record, methodId: '' });
    expect(await loadDeviceKey('u1')).toBeNull();
    await saveDeviceKey(record);
    expect(await loadDeviceKey('u2')).toBeNull();
  });

  it('answers no record, and forgets quietly, when IndexedDB cannot be opened', async () => {
    const saved = globalThis.indexedDB;
    // @ts-expect-error simulating a browser without IndexedDB
    globalThis.indexedDB = undefined;
    try {
      expect(await loadDeviceKey('u1')).toBeNull();
      await expect(forgetDeviceKey('u1')).resolves.toBeUndefined();
      await expect(saveDeviceKey(await freshRecord())).rejects.toThrow();
    } finally {
      globalThis.indexedDB = saved;
    }
  });
});
