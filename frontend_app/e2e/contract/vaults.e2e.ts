import './clientEnvironment';
import { IDBFactory } from 'fake-indexeddb';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ApiError, mindmapsApi } from '../../src/api';
import { OfflineCache, OfflineVaultBackend, ServerVaultBackend } from '../../src/vault/backends';
import { vaultKeys } from './material';
import { startSignedIn, type ServiceSession } from './session';

let session: ServiceSession;
beforeAll(async () => {
  session = await startSignedIn();
});
afterAll(async () => {
  await session?.stop();
});

const bytes = (...values: number[]) => new Uint8Array(values);

describe('vaults and versions', () => {
  it('runs a vault through its whole life', async () => {
    const first = vaultKeys();
    const { id } = await mindmapsApi.create(first);
    expect(typeof id).toBe('string');

    const listed = (await mindmapsApi.list()).find((v) => v.id === id);
    expect(listed).toMatchObject({
      id,
      title_encrypted: first.title_encrypted,
      vault_sharing_mode: 'private',
      vault_encryption_mode: 'standard',
      vault_labels: [],
    });
    expect(typeof listed!.max_versions).toBe('number');
    expect(typeof listed!.created_at).toBe('string');
    expect(typeof listed!.updated_at).toBe('string');

    expect(await mindmapsApi.get(id)).toMatchObject({ ...first, minio_version_id: null });

    // Each upload is paired with the key material the record holds at that moment.
    await mindmapsApi.uploadBlob(id, bytes(1, 2, 3));
    const v1 = (await mindmapsApi.get(id)).minio_version_id;
    expect(v1).toEqual(expect.any(String));
    const second = vaultKeys();
    await mindmapsApi.update(id, second);
    await mindmapsApi.uploadBlob(id, bytes(4, 5));
    const detail = await mindmapsApi.get(id);
    expect(detail).toMatchObject(second);
    expect(detail.minio_version_id).not.toBe(v1);
    expect(detail.total_version_count).toBe(2);

    expect(Array.from(await mindmapsApi.downloadBlob(id))).toEqual([4, 5]);
    expect(Array.from(await mindmapsApi.downloadBlob(id, v1))).toEqual([1, 2, 3]);

    const versions = await mindmapsApi.listVersions(id);
    expect(versions).toHaveLength(2);
    const older = versions.find((v) => v.version_id === v1)!;
    const latest = versions.find((v) => v.is_latest)!;
    expect(older).toMatchObject({
      is_latest: false,
      size_bytes: 3,
      wrapped_dek: first.wrapped_dek,
      eph_pq_ciphertext: first.eph_pq_ciphertext,
    });
    expect(latest).toMatchObject({
      version_id: detail.minio_version_id,
      size_bytes: 2,
      wrapped_dek: second.wrapped_dek,
    });
    expect(latest.saved_at ?? latest.last_modified).toEqual(expect.any(String));

    await mindmapsApi.updateMeta(id, {
      vault_color: '#22c55e',
      vault_note_encrypted: vaultKeys().title_encrypted,
      vault_sharing_mode: 'shared',
      max_versions: 7,
      vault_labels: ['work', '__board__'],
    });
    expect((await mindmapsApi.list()).find((v) => v.id === id)).toMatchObject({
      vault_color: '#22c55e',
      vault_sharing_mode: 'shared',
      max_versions: 7,
      vault_labels: ['work', '__board__'],
    });

    const storage = await mindmapsApi.getStorage();
    expect(storage).toMatchObject({ attachment_count: expect.any(Number), attachment_bytes: expect.any(Number) });
    expect(storage.total_bytes).toBeGreaterThanOrEqual(5);
    expect(storage.vaults.find((v) => v.id === id)).toMatchObject({ version_count: 2, attachment_count: 0 });

    await mindmapsApi.deleteVersion(id, v1!);
    expect((await mindmapsApi.listVersions(id)).map((v) => v.version_id)).toEqual([detail.minio_version_id]);

    await mindmapsApi.delete(id);
    const gone = await mindmapsApi.get(id).catch((e: unknown) => e);
    expect(gone).toBeInstanceOf(ApiError);
    expect((gone as ApiError).status).toBe(404);
  });

  it('a vault without content answers the blob read with an error', async () => {
    const { id } = await mindmapsApi.create(vaultKeys());
    const error = await mindmapsApi.downloadBlob(id).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect([404, 500]).toContain((error as ApiError).status);
  });

  it('an id with "/" or "?" reaches the service as one segment', async () => {
    const error = await mindmapsApi.get('a/b?c').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect((error as ApiError).status).toBe(404);
  });
});

describe('offline backend against the service', () => {
  it('a change saved offline reaches the service on the drain, record and blob together', async () => {
    const online = { value: true };
    const backend = new OfflineVaultBackend(new ServerVaultBackend(), new OfflineCache(() => new IDBFactory()), {
      isOnline: () => online.value,
      owner: () => session.username,
    });
    const { id } = await backend.createVault(vaultKeys());
    await backend.uploadBlob(id, bytes(1));
    await backend.getVault(id);
    await backend.downloadBlob(id);

    online.value = false;
    const keys = vaultKeys();
    await backend.updateVault(id, keys);
    await backend.uploadBlob(id, bytes(2, 2));
    expect(backend.status.pendingCount).toBe(2);

    online.value = true;
    await backend.drainSyncQueue();
    expect(backend.status).toMatchObject({ state: 'idle', pendingCount: 0 });
    const detail = await mindmapsApi.get(id);
    expect(detail).toMatchObject(keys);
    expect(Array.from(await mindmapsApi.downloadBlob(id))).toEqual([2, 2]);
    const latest = (await mindmapsApi.listVersions(id)).find((v) => v.is_latest)!;
    expect(latest.wrapped_dek).toBe(keys.wrapped_dek);
  });
});
