import type { ServerVaultBackend } from '../ServerVaultBackend';
import type { VaultDetail, VaultMetaUpdate, VaultRecord, VaultUpdateInput } from '../VaultBackend';

type Op = 'listVaults' | 'getVault' | 'updateVault' | 'uploadBlob' | 'updateMeta' | 'downloadBlob';

interface StoredVersion {
  id: string;
  bytes: Uint8Array;
  /** The key material the record held when the blob was uploaded, as the service keeps it. */
  wrapped_dek: string;
}

/**
 * An in-memory stand-in for the service behind the offline backend. Like the
 * real one, each upload becomes a new version paired with the record's key
 * material at that moment.
 */
export class FakeVaultService {
  readonly vaults = new Map<string, { detail: VaultDetail; versions: StoredVersion[] }>();
  readonly calls: Op[] = [];
  private failures = new Map<Op, number>();
  private gates = new Map<Op, { arrived: () => void; open: Promise<void> }>();
  private counter = 0;

  addVault(id: string, wrappedDek: string, bytes?: Uint8Array): void {
    const detail: VaultDetail = {
      id,
      title_encrypted: `title-${id}`,
      vault_sharing_mode: 'private',
      vault_encryption_mode: 'standard',
      max_versions: 50,
      vault_labels: [],
      created_at: '2026-01-01T00:00:00Z',
      updated_at: '2026-01-01T00:00:00Z',
      eph_classical_public: 'eph',
      eph_pq_ciphertext: 'pq',
      wrapped_dek: wrappedDek,
      minio_version_id: null,
    };
    this.vaults.set(id, { detail, versions: [] });
    if (bytes) this.upload(id, bytes);
  }

  /** Makes the next `times` calls of `op` fail as a dropped connection would. */
  failNext(op: Op, times = 1): void {
    this.failures.set(op, times);
  }

  /**
   * Holds the next call of `op` at the service's door until `release`;
   * `reached` settles once that call is waiting there.
   */
  pauseNext(op: Op): { reached: Promise<void>; release: () => void } {
    let release!: () => void;
    let arrived!: () => void;
    const reached = new Promise<void>((resolve) => (arrived = resolve));
    const open = new Promise<void>((resolve) => (release = resolve));
    this.gates.set(op, { arrived, open });
    return { reached, release };
  }

  private async door(op: Op): Promise<void> {
    const gate = this.gates.get(op);
    if (!gate) return;
    this.gates.delete(op);
    gate.arrived();
    await gate.open;
  }

  private enter(op: Op): void {
    this.calls.push(op);
    const left = this.failures.get(op) ?? 0;
    if (left > 0) {
      this.failures.set(op, left - 1);
      throw new TypeError('Failed to fetch');
    }
  }

  private vault(id: string) {
    const found = this.vaults.get(id);
    if (!found) throw new Error(`no vault ${id}`);
    return found;
  }

  private upload(id: string, bytes: Uint8Array): void {
    const vault = this.vault(id);
    const version = {
      id: `ver-${++this.counter}`,
      bytes: new Uint8Array(bytes),
      wrapped_dek: vault.detail.wrapped_dek,
    };
    vault.versions.push(version);
    vault.detail = { ...vault.detail, minio_version_id: version.id };
  }

  current(id: string): StoredVersion | undefined {
    return this.vault(id).versions.at(-1);
  }

  /** An outside save from another device. */
  saveElsewhere(id: string, wrappedDek: string, bytes: Uint8Array): void {
    const vault = this.vault(id);
    vault.detail = { ...vault.detail, wrapped_dek: wrappedDek };
    this.upload(id, bytes);
  }

  backend(): ServerVaultBackend {
    const backend = {
      listVaults: async (): Promise<VaultRecord[]> => {
        await this.door('listVaults');
        this.enter('listVaults');
        return [...this.vaults.values()].map((v) => ({ ...v.detail }));
      },
      getVault: async (id: string): Promise<VaultDetail> => {
        await this.door('getVault');
        this.enter('getVault');
        return { ...this.vault(id).detail };
      },
      createVault: async () => ({ id: 'new' }),
      updateVault: async (id: string, input: VaultUpdateInput) => {
        await this.door('updateVault');
        this.enter('updateVault');
        const vault = this.vault(id);
        vault.detail = { ...vault.detail, ...input };
      },
      deleteVault: async (id: string) => {
        this.vaults.delete(id);
      },
      uploadBlob: async (id: string, bytes: Uint8Array) => {
        await this.door('uploadBlob');
        this.enter('uploadBlob');
        this.upload(id, bytes);
      },
      downloadBlob: async (id: string) => {
        await this.door('downloadBlob');
        this.enter('downloadBlob');
        const version = this.current(id);
        if (!version) throw new Error('storage error');
        return new Uint8Array(version.bytes);
      },
      updateMeta: async (id: string, update: VaultMetaUpdate) => {
        await this.door('updateMeta');
        this.enter('updateMeta');
        const vault = this.vault(id);
        vault.detail = { ...vault.detail, ...update };
      },
      getStorage: async () => ({ total_bytes: 1, attachment_count: 0, attachment_bytes: 0, vaults: [] }),
    };
    return backend as unknown as ServerVaultBackend;
  }
}
