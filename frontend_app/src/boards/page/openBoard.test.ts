import { beforeAll, describe, expect, it } from 'vitest';
import { ApiError, type VaultDetail, type VaultRecordInput, type VersionRecord } from '../../api';
import { decryptJsonDocument, generateKeyPairs, randomBytes, type SessionKeys } from '../../crypto';
import type { RoadDeps } from '../../vault/roads';
import { newBoardDocument, type BoardDocument } from '../boardDocument';
import { NOT_A_BOARD, openBoard, openBoardVersion } from './openBoard';
import { saveBoard, sealBoard } from './saveBoard';

/** The service in memory: each upload becomes a version paired with the record's key material at that moment. */
class BoardService {
  detail: VaultDetail = {
    id: 'b1',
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
  stored: (VersionRecord & { bytes: Uint8Array })[] = [];
  downloadFailure: unknown = null;
  failUpload = false;

  readonly backend: RoadDeps['backend'] = {
    getVault: async () => ({ ...this.detail }),
    updateVault: async (_id: string, input: VaultRecordInput) => {
      this.detail = { ...this.detail, ...input };
    },
    uploadBlob: async (_id: string, bytes: Uint8Array) => {
      if (this.failUpload) throw new TypeError('Failed to fetch');
      const n = this.stored.length + 1;
      for (const v of this.stored) v.is_latest = false;
      this.stored.unshift({
        version_id: `ver-${n}`,
        version_number: n,
        is_latest: true,
        saved_at: new Date(Date.UTC(2026, 0, 1 + n)).toISOString(),
        size_bytes: bytes.length,
        eph_classical_public: this.detail.eph_classical_public,
        eph_pq_ciphertext: this.detail.eph_pq_ciphertext,
        wrapped_dek: this.detail.wrapped_dek,
        bytes: new Uint8Array(bytes),
      });
      this.detail = { ...this.detail, minio_version_id: `ver-${n}`, total_version_count: n };
    },
    downloadBlob: async () => {
      if (this.downloadFailure) throw this.downloadFailure;
      if (!this.stored[0]) throw new ApiError(404, 'Not found');
      return this.stored[0].bytes;
    },
  };

  readonly versions: NonNullable<RoadDeps['versions']> = {
    listVersions: async () => this.stored.map(({ bytes: _b, ...v }) => ({ ...v })),
    downloadVersionBlob: async (_id, versionId) => this.stored.find((v) => v.version_id === versionId)!.bytes,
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

const board = (title: string): BoardDocument => ({ ...newBoardDocument(title), view: { panX: 1, panY: 2, zoom: 0.5 } });

async function storedService(): Promise<{ service: BoardService; deps: RoadDeps }> {
  const service = new BoardService();
  const deps: RoadDeps = { backend: service.backend, versions: service.versions, keys };
  await saveBoard(deps, 'b1', 'Case', board('first'));
  await saveBoard(deps, 'b1', 'Case', board('second'));
  return { service, deps };
}

describe('opening a board', () => {
  it.each([
    ['a 404 means the board was never stored', new ApiError(404, 'Not found'), 'missing'],
    ['the local store saying "Not found" means the same', new Error('Not found: blob for vault b1'), 'missing'],
    ['a 500 is an error, never an empty board', new ApiError(500, 'storage error'), 'storage error'],
    ['another 500 is an error', new ApiError(500, 'Internal Server Error'), 'Internal Server Error'],
    ['a dropped connection is an error', new TypeError('Failed to fetch'), 'Failed to fetch'],
    ['a refused request is an error', new ApiError(403, 'Forbidden'), 'Forbidden'],
  ])('%s', async (_case, failure, outcome) => {
    const { service, deps } = await storedService();
    service.downloadFailure = failure;
    if (outcome === 'missing') {
      const opened = await openBoard(deps, 'b1');
      expect(opened.document).toBeNull();
      expect(opened.title).toBe('Case');
    } else {
      await expect(openBoard(deps, 'b1')).rejects.toThrow(outcome);
    }
  });

  it('opens the stored document with its title and version label', async () => {
    const { deps } = await storedService();
    const opened = await openBoard(deps, 'b1');
    expect(opened).toMatchObject({ title: 'Case', versionLabel: 'v2', recoveredFromVersion: false });
    expect(opened.document).toEqual(board('second'));
  });

  it("falls back to the current version's own key material after a save lost its upload", async () => {
    const { service, deps } = await storedService();
    service.failUpload = true;
    await expect(saveBoard(deps, 'b1', 'Case', board('lost'))).rejects.toThrow('Failed to fetch');
    service.failUpload = false;
    // The record now holds key material for content that was never stored.
    expect(service.detail.wrapped_dek).not.toBe(service.stored[0]!.wrapped_dek);
    const opened = await openBoard(deps, 'b1');
    expect(opened.recoveredFromVersion).toBe(true);
    expect(opened.document).toEqual(board('second'));
  });

  it('fails plainly when neither the record nor the version opens the content', async () => {
    const { service, deps } = await storedService();
    service.stored[0]!.bytes = new Uint8Array(service.stored[0]!.bytes.length);
    await expect(openBoard(deps, 'b1')).rejects.toThrow();
  });

  it('labels a local board by date and opens an older version with its own key material', async () => {
    const { service, deps } = await storedService();
    const local = await openBoard({ ...deps, versions: null }, 'b1');
    expect(local.versionLabel).toMatch(/^v \S/);
    const older = await openBoardVersion({ keys, versions: service.versions }, 'b1', service.stored[1]!);
    expect(older).toEqual(board('first'));
  });

  it.each([
    ['a map', { version: 'tree', root: { id: 'root', text: 'Plan', children: [] } }],
    ['a board without its item list', { version: 'board' }],
    ['a list', [1, 2]],
    ['a text', 'board'],
  ])('reports %s as unreadable content, never as an empty board', async (_what, content) => {
    const { service, deps } = await storedService();
    // Content sealed as a save seals it, but not a board.
    const sealed = await sealBoard(keys, 'Case', content as unknown as BoardDocument);
    await service.backend.updateVault('b1', sealed.record);
    await service.backend.uploadBlob('b1', sealed.sealed);
    const opened = await openBoard(deps, 'b1');
    expect(opened).toMatchObject({ document: null, unreadable: true, title: 'Case' });
    await expect(openBoardVersion({ keys, versions: service.versions }, 'b1', service.stored[0]!)).rejects.toThrow(
      NOT_A_BOARD,
    );
  });

  it('opens a board stored before boards carried their marker', async () => {
    const { deps } = await storedService();
    const early = { cards: [{ type: 'card', id: 'card-1', x: 0, y: 0, title: 'A', body: '', color: 'default' }] };
    await saveBoard(deps, 'b1', 'Case', early as unknown as BoardDocument);
    expect(await openBoard(deps, 'b1')).toMatchObject({ document: early, unreadable: false });
  });

  it('seals a fresh key on every save and stores JSON that opens with it', async () => {
    const { service } = await storedService();
    const [second, first] = service.stored;
    expect(second!.wrapped_dek).not.toBe(first!.wrapped_dek);
    expect(new TextDecoder().decode(second!.bytes)).not.toContain('second');
    await expect(decryptJsonDocument(second!.bytes, randomBytes(32))).rejects.toThrow();
  });
});
