import { beforeAll, describe, expect, it } from 'vitest';
import type { VaultDetail, VaultRecordInput, VersionRecord } from '../../api';
import {
  base64ToBytes,
  bytesToBase64,
  encryptJsonDocument,
  encryptTitle,
  generateKeyPairs,
  randomBytes,
  unwrapDek,
  type SessionKeys,
} from '../../crypto';
import type { MapDocument } from '../../map';
import { loadVersionDocument } from './loadVersionDocument';
import { openVaultDocument } from './openVaultDocument';
import { parkVaultDocument } from './parkVaultDocument';
import { saveVaultDocument } from './saveVaultDocument';
import { localDate, type RoadDeps } from '../../vault/roads';

type Stored = VersionRecord & { bytes: Uint8Array };
type Op = 'getVault' | 'updateVault' | 'uploadBlob' | 'downloadBlob' | 'listVersions' | 'downloadVersionBlob';

/**
 * Stands in for the service: every upload becomes a version paired with the
 * key material the record holds at that moment, and every call is recorded.
 */
class RecordingService {
  calls: Op[] = [];
  failing = new Set<Op>();
  detail: VaultDetail;
  stored: (VersionRecord & { bytes: Uint8Array })[] = [];

  constructor(id: string) {
    this.detail = {
      id,
      title_encrypted: '',
      vault_sharing_mode: 'private',
      vault_encryption_mode: 'standard',
      max_versions: 50,
      created_at: '2026-01-01T00:00:00Z',
      updated_at: '2026-01-01T00:00:00Z',
      eph_classical_public: '',
      eph_pq_ciphertext: '',
      wrapped_dek: '',
      minio_version_id: null,
      total_version_count: 0,
    };
  }

  private enter(op: Op) {
    this.calls.push(op);
    if (this.failing.has(op)) return Promise.reject(new Error(`${op} cut off`));
    return Promise.resolve();
  }

  readonly backend: RoadDeps['backend'] = {
    getVault: async () => {
      await this.enter('getVault');
      return { ...this.detail };
    },
    updateVault: async (_id: string, input: VaultRecordInput) => {
      await this.enter('updateVault');
      this.detail = { ...this.detail, ...input };
    },
    uploadBlob: async (_id: string, bytes: Uint8Array) => {
      await this.enter('uploadBlob');
      const number = this.stored.length + 1;
      for (const v of this.stored) v.is_latest = false;
      const saved = new Date(Date.UTC(2026, 0, 1 + number)).toISOString();
      this.stored.unshift({
        version_id: `ver-${number}`,
        version_number: number,
        is_latest: true,
        saved_at: saved,
        size_bytes: bytes.length,
        eph_classical_public: this.detail.eph_classical_public,
        eph_pq_ciphertext: this.detail.eph_pq_ciphertext,
        wrapped_dek: this.detail.wrapped_dek,
        bytes: new Uint8Array(bytes),
      });
      this.detail = {
        ...this.detail,
        minio_version_id: `ver-${number}`,
        updated_at: saved,
        total_version_count: number,
      };
    },
    downloadBlob: async () => {
      await this.enter('downloadBlob');
      return this.stored[0]!.bytes;
    },
  };

  readonly versions: NonNullable<RoadDeps['versions']> = {
    listVersions: async () => {
      await this.enter('listVersions');
      return this.stored.map(({ bytes: _bytes, ...v }) => ({ ...v }));
    },
    downloadVersionBlob: async (_id: string, versionId: string) => {
      await this.enter('downloadVersionBlob');
      const found = this.stored.find((v) => v.version_id === versionId);
      if (!found) throw new Error('no such version');
      return found.bytes;
    },
  };
}

let keys: SessionKeys;
beforeAll(() => {
  const pairs = generateKeyPairs();
  keys = {
    masterKey: randomBytes(32),
    classicalPrivKey: pairs.classical.privateKey,
    classicalPubKey: pairs.classical.publicKey,
    pqPrivKey: pairs.pq.secretKey,
    pqPubKey: pairs.pq.publicKey,
  };
});

const doc = (text: string, selected = 'root'): MapDocument => ({
  version: 'tree',
  root: { id: 'root', text, children: [{ id: 'n1', text: 'child', children: [] }] },
  view_state: { pan_x: 0, pan_y: 0, zoom: 1, focus_mode: false, focus_anchor_id: null, selected_node_id: selected },
  image_sizes: { S: 64, M: 128, L: 256 },
});

function setUp(local = false) {
  const service = new RecordingService('vault-1');
  const deps: RoadDeps = { backend: service.backend, versions: local ? null : service.versions, keys };
  const save = (text: string, title = 'Plan') =>
    saveVaultDocument(deps, { vaultId: 'vault-1', document: doc(text), title });
  return { service, deps, save };
}

describe('the save road', () => {
  it('updates the record before it uploads, then re-reads; the result opens again', async () => {
    const { service, deps, save } = setUp();
    const saved = await save('first', '  Plan  ');
    expect(service.calls).toEqual(['updateVault', 'uploadBlob', 'getVault', 'listVersions']);
    expect(saved).toMatchObject({ title: 'Plan', versionLabel: 'v1', followUpError: null });
    expect(saved.versionTooltip).toBe(new Date(service.detail.updated_at).toLocaleString());

    await save('second');
    const opened = await openVaultDocument(deps, 'vault-1');
    expect(opened).toMatchObject({ title: 'Plan', unreadable: false, versionLabel: 'v2', recoveredFromVersion: false });
    expect(opened.document.root.text).toBe('second');
  });

  it('seals a fresh document key on every save', async () => {
    const { service, save } = setUp();
    await save('a');
    await save('a');
    const [second, first] = service.stored as [Stored, Stored];
    expect(second.wrapped_dek).not.toBe(first.wrapped_dek);
    expect(bytesToBase64(second.bytes)).not.toBe(bytesToBase64(first.bytes));
  });

  it.each([
    ['updateVault', ['updateVault']],
    ['uploadBlob', ['updateVault', 'uploadBlob']],
  ] as const)('fails when %s fails, and stops there', async (op, calls) => {
    const { service, save } = setUp();
    service.failing.add(op);
    await expect(save('x')).rejects.toThrow(`${op} cut off`);
    expect(service.calls).toEqual(calls);
  });

  it('keeps a stored save when the steps after the upload fail', async () => {
    const { service, deps } = setUp();
    service.failing.add('getVault');
    const saved = await saveVaultDocument(
      deps,
      { vaultId: 'vault-1', document: doc('kept'), title: 'Plan' },
      { afterStore: () => Promise.reject(new Error('preview failed')) },
    );
    expect(saved.versionLabel).toBeNull();
    expect((saved.followUpError as Error).message).toBe('preview failed');
    expect(service.stored).toHaveLength(1);
  });

  it('labels by date when the version list cannot be read after a save', async () => {
    const { service, save } = setUp();
    service.failing.add('listVersions');
    const saved = await save('x');
    expect(saved.versionLabel).toBe(`v ${localDate(service.detail.updated_at)}`);
  });
});

describe('parking an unsaved map', () => {
  it('seals it like a save and hands over a pair that opens once sent, without calling the service', async () => {
    const { service, deps } = setUp();
    const kept: { vaultId: string; record: VaultRecordInput; sealed: Uint8Array }[] = [];
    await parkVaultDocument(
      { keys, keep: async (vaultId, record, sealed) => void kept.push({ vaultId, record, sealed }) },
      { vaultId: 'vault-1', document: doc('parked'), title: ' Plan ' },
    );
    expect(service.calls).toEqual([]);
    expect(kept).toHaveLength(1);
    expect(new TextDecoder().decode(kept[0]!.sealed)).not.toContain('parked');

    // sent later as the drain does: record first, then the bytes
    await deps.backend.updateVault('vault-1', kept[0]!.record);
    await deps.backend.uploadBlob('vault-1', kept[0]!.sealed);
    const opened = await openVaultDocument(deps, 'vault-1');
    expect(opened).toMatchObject({ title: 'Plan', unreadable: false, recoveredFromVersion: false });
    expect(opened.document.root.text).toBe('parked');
  });
});

describe('the opening road', () => {
  it("still opens a vault whose last save lost its upload, with the current version's key material", async () => {
    const { service, deps, save } = setUp();
    await save('stored');
    service.failing.add('uploadBlob');
    await expect(save('lost')).rejects.toThrow();
    service.failing.clear();
    service.calls = [];

    const opened = await openVaultDocument(deps, 'vault-1');
    expect(opened.document.root.text).toBe('stored');
    expect(opened.recoveredFromVersion).toBe(true);
    expect(opened.versionLabel).toBe('v1');

    // The next save makes record and content agree again.
    await save('repaired');
    const again = await openVaultDocument(deps, 'vault-1');
    expect(again).toMatchObject({ recoveredFromVersion: false });
    expect(again.document.root.text).toBe('repaired');
  });

  it('fails as before when no version holds other key material', async () => {
    const { service, deps, save } = setUp();
    await save('stored');
    service.failing.add('uploadBlob');
    await expect(save('lost')).rejects.toThrow();
    service.failing.clear();
    service.failing.add('listVersions');
    await expect(openVaultDocument(deps, 'vault-1')).rejects.toThrow();
  });

  it('opens an older version with its own key material and labels it with its number', async () => {
    const { deps, save } = setUp();
    for (const text of ['one', 'two', 'three']) await save(text);
    const older = await openVaultDocument(deps, 'vault-1', 'ver-2');
    expect(older.document.root.text).toBe('two');
    expect(older.versionLabel).toBe('v2');
    const current = await openVaultDocument(deps, 'vault-1', 'ver-3');
    expect(current.document.root.text).toBe('three');
    expect(current.versionLabel).toBe('v3');
  });

  it('labels with the record total when versions were pruned', async () => {
    const { service, deps, save } = setUp();
    for (const text of ['1', '2', '3']) await save(text);
    service.stored.pop();
    service.detail.total_version_count = 7;
    expect((await openVaultDocument(deps, 'vault-1')).versionLabel).toBe('v7');
  });

  it('marks content that is not a map, with the default map in its place', async () => {
    const { service, deps, save } = setUp();
    await save('x');
    // Content written by something else under the record's own key material.
    const dek = await unwrapDek(
      keys.classicalPrivKey,
      keys.pqPrivKey,
      base64ToBytes(service.detail.eph_classical_public),
      base64ToBytes(service.detail.eph_pq_ciphertext),
      base64ToBytes(service.detail.wrapped_dek),
    );
    service.stored[0]!.bytes = await encryptJsonDocument({ version: 'board', cards: [] }, dek);
    const opened = await openVaultDocument(deps, 'vault-1');
    expect(opened.unreadable).toBe(true);
    expect(opened.document.root).toEqual({ id: 'root', text: 'Central Topic', children: [], collapsed: false });
  });

  it('reads no versions in local mode and labels by date', async () => {
    const { service, deps, save } = setUp(true);
    service.detail.title_encrypted = await encryptTitle('Local', keys.masterKey);
    await save('here', 'Local');
    service.calls = [];
    const opened = await openVaultDocument(deps, 'vault-1', 'ver-1');
    expect(service.calls).toEqual(['getVault', 'downloadBlob']);
    expect(opened.versionLabel).toBe(`v ${localDate(service.detail.updated_at)}`);
  });

  it('fails with the cause when the title does not open', async () => {
    const { service, deps, save } = setUp();
    await save('x');
    service.detail.title_encrypted = await encryptTitle('other key', randomBytes(32));
    await expect(openVaultDocument(deps, 'vault-1')).rejects.toThrow();
  });
});

describe('loading a version', () => {
  it('opens a version with its own key material and refuses one without', async () => {
    const { service, deps, save } = setUp();
    await save('old');
    await save('new');
    const [, first] = (await service.versions.listVersions('vault-1')) as [VersionRecord, VersionRecord];
    const loaded = await loadVersionDocument({ keys, versions: deps.versions! }, 'vault-1', first);
    expect(loaded.document.root.text).toBe('old');
    expect(loaded.selectedNodeId).toBe('root');
    await expect(
      loadVersionDocument({ keys, versions: deps.versions! }, 'vault-1', { ...first, eph_classical_public: undefined }),
    ).rejects.toThrow();
  });
});
