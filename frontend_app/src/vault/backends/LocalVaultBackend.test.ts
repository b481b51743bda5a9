import { afterEach, describe, expect, it, vi } from 'vitest';
import { getOfflineVaultBackend, getVaultBackend } from './getVaultBackend';
import { LocalVaultBackend } from './LocalVaultBackend';
import { OfflineVaultBackend } from './OfflineVaultBackend';
import { ServerVaultBackend } from './ServerVaultBackend';

const stored = {
  id: 'v1',
  title_encrypted: 'T',
  eph_classical_public: 'E',
  eph_pq_ciphertext: 'P',
  wrapped_dek: 'W',
  vault_color: null,
  vault_note_encrypted: null,
  max_versions: 50,
  created_at: '2026-01-01T00:00:00+00:00',
  updated_at: '2026-01-02T00:00:00+00:00',
  entry_mac: 'mac',
};

function bridge(answers: Record<string, unknown>) {
  const invoke = vi.fn(async (...call: [string, unknown?, Record<string, string>?]) => answers[call[0]] ?? null);
  window.__CBN_DESKTOP__ = { invoke, setZoom: vi.fn(), readClipboardImage: vi.fn() };
  return invoke;
}

afterEach(() => {
  delete window.__CBN_DESKTOP__;
});

describe('LocalVaultBackend', () => {
  it('maps stored records, filling the modes an older record lacks', async () => {
    bridge({ list_local_vaults: [stored], get_local_vault_detail: { ...stored, vault_note_encrypted: 'N' } });
    const backend = new LocalVaultBackend();
    expect(await backend.listVaults()).toEqual([
      {
        id: 'v1',
        title_encrypted: 'T',
        vault_sharing_mode: 'private',
        vault_encryption_mode: 'standard',
        max_versions: 50,
        created_at: stored.created_at,
        updated_at: stored.updated_at,
      },
    ]);
    expect(await backend.getVault('v1')).toMatchObject({
      vault_note_encrypted: 'N',
      eph_classical_public: 'E',
      eph_pq_ciphertext: 'P',
      wrapped_dek: 'W',
      minio_version_id: null,
    });
  });

  it('sends camelCase arguments, nulls for what an update leaves out, and no labels', async () => {
    const invoke = bridge({ save_local_vault: 'new-id' });
    const backend = new LocalVaultBackend();
    expect(
      await backend.createVault({
        title_encrypted: 'T',
        eph_classical_public: 'E',
        eph_pq_ciphertext: 'P',
        wrapped_dek: 'W',
      }),
    ).toEqual({ id: 'new-id', minio_object_key: 'new-id', upload_url: '' });
    await backend.updateMeta('v1', { vault_color: '#123456', vault_labels: ['a'] });
    await backend.uploadBlob('v1', new Uint8Array([3, 4]));
    // The blob goes to the bridge as bytes, which it writes as a byte list.
    expect(invoke.mock.calls.map((c) => [c[0], c[1]])).toEqual([
      ['save_local_vault', { titleEncrypted: 'T', ephClassicalPublic: 'E', ephPqCiphertext: 'P', wrappedDek: 'W' }],
      [
        'update_local_vault_meta',
        {
          id: 'v1',
          vaultColor: '#123456',
          vaultNoteEncrypted: null,
          vaultSharingMode: null,
          vaultEncryptionMode: null,
          maxVersions: null,
          titleEncrypted: null,
        },
      ],
      ['save_local_vault_blob', { id: 'v1', blob: new Uint8Array([3, 4]) }],
    ]);
  });

  it('passes the store error text through unchanged', async () => {
    window.__CBN_DESKTOP__ = {
      invoke: () => Promise.reject('Not found: blob for vault v1'),
      setZoom: vi.fn(),
      readClipboardImage: vi.fn(),
    };
    await expect(new LocalVaultBackend().downloadBlob('v1')).rejects.toThrow('Not found: blob for vault v1');
  });
});

describe('factories', () => {
  it('answer one backend per kind for the life of the page', () => {
    expect(getVaultBackend('local')).toBeInstanceOf(LocalVaultBackend);
    expect(getVaultBackend('local')).toBe(getVaultBackend('local'));
    expect(getVaultBackend(null)).toBeInstanceOf(ServerVaultBackend);
    expect(getVaultBackend()).toBe(getVaultBackend('server'));
    expect(getOfflineVaultBackend()).toBeInstanceOf(OfflineVaultBackend);
    expect(getOfflineVaultBackend()).toBe(getOfflineVaultBackend());
  });
});
