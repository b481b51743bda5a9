import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ShareRecord, VaultDetail, VaultMetaUpdate, VaultRecord } from '../api';
import {
  decryptJsonDocument,
  encryptTitle,
  generateKeyPairs,
  randomBytes,
  unwrapDek,
  base64ToBytes,
  type SessionKeys,
} from '../crypto';
import { useAuthStore, useModeStore, useOnboardingTour, useThemeStore } from '../shell';
import type { VaultBackend, VaultCreateInput } from '../vault/backends';
import { createLobbyMetaStore } from '../vault/meta';
import { defaultLobbyServices, LobbyServicesContext, type LobbyServices } from './lobbyServices';
import VaultsPage from './VaultsPage';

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

type Failing = 'deleteVault' | 'listVaults' | 'updateMeta' | 'uploadBlob';

/** An in-memory service behind the lobby's backend, with calls recorded. */
class FakeBackend implements VaultBackend {
  records = new Map<string, VaultDetail>();
  blobs = new Map<string, Uint8Array>();
  metaCalls: { id: string; update: VaultMetaUpdate }[] = [];
  deleted: string[] = [];
  failing = new Set<Failing>();
  /** While set, listing waits for it. */
  listGate: Promise<void> | null = null;
  private counter = 0;

  async add(title: string, over: Partial<VaultRecord> = {}): Promise<string> {
    const id = `v${(this.counter += 1)}`;
    this.records.set(id, {
      id,
      title_encrypted: await encryptTitle(title, keys.masterKey),
      vault_color: '#7C3AED',
      vault_sharing_mode: 'private',
      vault_encryption_mode: 'standard',
      max_versions: 50,
      vault_labels: [],
      created_at: '2026-03-01T10:00:00Z',
      updated_at: `2026-03-0${this.counter}T10:00:00Z`,
      eph_classical_public: '',
      eph_pq_ciphertext: '',
      wrapped_dek: '',
      minio_version_id: null,
      ...over,
    });
    return id;
  }

  private check(op: Failing) {
    if (this.failing.has(op)) throw new Error(`${op} refused by the service`);
  }

  async listVaults() {
    if (this.listGate) await this.listGate;
    this.check('listVaults');
    return [...this.records.values()];
  }
  async getVault(id: string) {
    return this.records.get(id) as VaultDetail;
  }
  async createVault(input: VaultCreateInput) {
    const id = await this.add('');
    this.records.set(id, { ...(this.records.get(id) as VaultDetail), ...input });
    return { id };
  }
  async updateVault() {}
  async deleteVault(id: string) {
    this.check('deleteVault');
    this.deleted.push(id);
    this.records.delete(id);
  }
  async uploadBlob(id: string, bytes: Uint8Array) {
    this.check('uploadBlob');
    this.blobs.set(id, bytes);
  }
  async downloadBlob(id: string) {
    return this.blobs.get(id) as Uint8Array;
  }
  async updateMeta(id: string, update: VaultMetaUpdate) {
    this.check('updateMeta');
    this.metaCalls.push({ id, update });
    const record = this.records.get(id) as VaultDetail;
    this.records.set(id, { ...record, ...update } as VaultDetail);
  }
  async getStorage() {
    return {
      total_bytes: 4096,
      attachment_count: 0,
      attachment_bytes: 0,
      vaults: [...this.records.keys()].map((id) => ({
        id,
        version_count: 3,
        attachment_count: 0,
        total_bytes: 2048,
        attachment_bytes: 0,
      })),
    };
  }
}

let backend: FakeBackend;

function services(over: Partial<LobbyServices> = {}): LobbyServices {
  return {
    ...defaultLobbyServices,
    backendFor: () => backend,
    listShares: async () => [],
    listAttachments: async () => [],
    deleteVersion: async () => undefined,
    meta: createLobbyMetaStore({
      storage: () => null,
      getSettings: async () => ({ user_labels_json: '[]' }),
      updateSettings: async () => ({}),
    }),
    ...over,
  };
}

function Where() {
  const location = useLocation();
  return <p data-testid="where">{location.pathname}</p>;
}

function renderLobby(over: Partial<LobbyServices> = {}) {
  return render(
    <LobbyServicesContext.Provider value={services(over)}>
      <MemoryRouter initialEntries={['/vaults']}>
        <Routes>
          <Route path="/vaults" element={<VaultsPage />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </LobbyServicesContext.Provider>,
  );
}

beforeEach(() => {
  backend = new FakeBackend();
  useOnboardingTour.setState({ active: false, completed: false, stepIndex: 0 });
  useModeStore.setState({ mode: 'server' });
  useAuthStore.setState({ accessToken: 'token', refreshToken: null, username: 'ann', sessionKeys: keys });
  // The page follows the phone query; jsdom has no media engine of its own.
  window.matchMedia = vi.fn().mockImplementation((query: string) => ({
    matches: false,
    media: query,
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
  }));
});

afterEach(() => {
  useAuthStore.setState({ accessToken: null, refreshToken: null, username: null, sessionKeys: null });
});

async function openDocument(id: string): Promise<unknown> {
  const record = backend.records.get(id) as VaultDetail;
  const dek = await unwrapDek(
    keys.classicalPrivKey,
    keys.pqPrivKey,
    base64ToBytes(record.eph_classical_public),
    base64ToBytes(record.eph_pq_ciphertext),
    base64ToBytes(record.wrapped_dek),
  );
  return decryptJsonDocument(backend.blobs.get(id) as Uint8Array, dek);
}

describe('VaultsPage with a fake backend', () => {
  it('lists decrypted titles, shows a sealed-elsewhere title as a decryption error, and counts matches', async () => {
    await backend.add('Roadmap');
    await backend.add('Groceries', { vault_labels: ['__board__'] });
    const foreign = await backend.add('x');
    backend.records.set(foreign, {
      ...(backend.records.get(foreign) as VaultDetail),
      title_encrypted: await encryptTitle('Secret', randomBytes(32)),
    });
    renderLobby();
    expect(await screen.findByText('Roadmap')).toBeTruthy();
    expect(screen.getByText('(decryption error)')).toBeTruthy();

    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'board' } });
    expect(screen.getByText('1 of 3 vaults')).toBeTruthy();
    expect(screen.getByText('Groceries')).toBeTruthy();
    expect(screen.queryByText('Roadmap')).toBeNull();
  });

  it('shows the share counts while every picture is still on its way, and filters by them', async () => {
    const ids: string[] = [];
    for (let i = 1; i <= 8; i += 1) ids.push(await backend.add(`Vault ${i}`));
    const shared = ids[6] as string;
    const share = (id: string, status: string) =>
      ({ id, name: 'n', scope: 'map', status, revoked: false }) as ShareRecord;
    // The pictures' gate is the page's for the whole session: the held lists are let go at the end.
    let release = () => undefined as void;
    const held = new Promise<void>((resolve) => (release = resolve));
    renderLobby({
      listAttachments: () => held.then(() => []),
      listShares: async (id) => (id === shared ? [share('a', 'active'), share('b', 'revoked')] : []),
    });
    const card = await screen.findByRole('button', { name: /I’m sharing/ });
    expect(card.textContent).toContain('1 active share across 1 vault · click to show');
    fireEvent.click(card);
    expect(await screen.findByText('Vault 7')).toBeTruthy();
    await waitFor(() => expect(screen.queryByText('Vault 1')).toBeNull());
    release();
  });

  it('shows a vault picture, reads none again for a rename, and reads them again when a vault goes', async () => {
    const pictured = await backend.add('Pictured');
    await backend.add('Plain');
    useThemeStore.setState({ mode: 'dark' });
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: () => 'blob:picture', revokeObjectURL: vi.fn() }));
    const listed: string[] = [];
    const picture = {
      id: 'p1',
      name: '__vault_preview_dark.webp',
      content_type: 'image/webp',
      size_bytes: 3,
      uploaded_at: '2026-03-02T10:00:00Z',
      status: 'available',
      encryption_meta: { duskfold_role: 'vault_preview', preview_theme: 'dark', node_count: 4 },
    };
    renderLobby({
      listAttachments: async (id) => (listed.push(id), id === pictured ? [picture] : []),
      getAttachmentDownload: async () => ({
        download_url: '/api/x',
        content_type: 'image/webp',
        name: 'x',
        encrypted: false,
        encryption_meta: {},
      }),
      downloadUrl: async () => new Uint8Array([1, 2, 3]),
    });
    const image = (await screen.findByAltText('Preview of Pictured')) as HTMLImageElement;
    expect(image.getAttribute('src')).toBe('blob:picture');
    expect(screen.getByText('4 nodes')).toBeTruthy();
    expect(listed.sort()).toEqual(['v1', 'v2']);

    fireEvent.click(screen.getAllByRole('button', { name: 'Rename vault' })[1] as HTMLElement);
    fireEvent.change(screen.getByRole('textbox', { name: 'Vault name' }), { target: { value: 'Renamed' } });
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect(await screen.findByText('Renamed')).toBeTruthy();
    expect(listed).toHaveLength(2);

    fireEvent.click(screen.getAllByRole('button', { name: 'Delete vault' })[1] as HTMLElement);
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Delete vault' }));
    await waitFor(() => expect(listed).toEqual(['v1', 'v2', 'v1']));
    expect(((await screen.findByAltText('Preview of Pictured')) as HTMLImageElement).getAttribute('src')).toBe(
      'blob:picture',
    );
    vi.unstubAllGlobals();
  });

  it('brings the cards of a cleared search back the first screen first, the rest after it', async () => {
    for (let i = 1; i <= 40; i += 1) await backend.add(`Vault ${String(i).padStart(2, '0')}`);
    const view = renderLobby();
    const cards = () => view.container.querySelectorAll('.cbn-vault-card').length;
    await waitFor(() => expect(cards()).toBe(40));
    const box = screen.getByRole('searchbox');
    fireEvent.change(box, { target: { value: 'Vault 07' } });
    await waitFor(() => expect(cards()).toBe(1));
    fireEvent.change(box, { target: { value: '' } });
    expect(cards()).toBeGreaterThan(1);
    expect(cards()).toBeLessThan(40);
    await waitFor(() => expect(cards()).toBe(40));
  });

  it('creates a map from a trimmed name and opens it', async () => {
    renderLobby();
    fireEvent.click(await screen.findByRole('button', { name: 'Create your first vault' }));
    const field = screen.getByPlaceholderText('Vault name...');
    fireEvent.change(field, { target: { value: '   ' } });
    expect((screen.getByRole('button', { name: 'Create' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: '  Plans  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    const where = await screen.findByTestId('where');
    const id = where.textContent?.replace('/vaults/', '') as string;
    const document = (await openDocument(id)) as { version: string; root: { id: string; text: string } };
    expect(document.version).toBe('tree');
    expect(document.root).toMatchObject({ id: 'root', text: 'Plans' });
  });

  it('creates a board with its marker before the content, and removes the vault when the upload fails', async () => {
    renderLobby();
    fireEvent.click(await screen.findByRole('button', { name: 'New' }));
    fireEvent.click(screen.getByRole('menuitem', { name: /Detective board/ }));
    fireEvent.change(screen.getByPlaceholderText('Board name...'), { target: { value: 'Case' } });

    backend.failing.add('uploadBlob');
    fireEvent.click(screen.getByRole('button', { name: 'Create board' }));
    expect(await screen.findByText('uploadBlob refused by the service')).toBeTruthy();
    expect(backend.records.size).toBe(0);
    expect(backend.deleted).toHaveLength(1);

    backend.failing.clear();
    fireEvent.click(screen.getByRole('button', { name: 'Create board' }));
    const where = await screen.findByTestId('where');
    expect(where.textContent).toMatch(/^\/boards\//);
    const id = where.textContent?.replace('/boards/', '') as string;
    expect(backend.records.get(id)?.vault_labels).toEqual(['__board__']);
    expect(await openDocument(id)).toMatchObject({ version: 'board', cards: [{ title: 'Case' }] });
  });

  it('a failed delete keeps the dialog open and the row; a good one drops the row', async () => {
    await backend.add('Keep me');
    renderLobby();
    await screen.findByText('Keep me');
    fireEvent.click(screen.getByRole('button', { name: 'Delete vault' }));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText(/Permanently delete "Keep me"/)).toBeTruthy();

    backend.failing.add('deleteVault');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete vault' }));
    expect(await screen.findByText('deleteVault refused by the service')).toBeTruthy();
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.getByText('Keep me')).toBeTruthy();

    backend.failing.clear();
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete vault' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.queryByText('Keep me')).toBeNull();
  });

  it('a failed rename keeps the editor open with the text; a good one stores the sealed title', async () => {
    const id = await backend.add('Old name');
    renderLobby();
    await screen.findByText('Old name');
    fireEvent.click(screen.getByRole('button', { name: 'Rename vault' }));
    const field = screen.getByRole('textbox', { name: 'Vault name' });
    fireEvent.change(field, { target: { value: ' New name ' } });

    backend.failing.add('updateMeta');
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(await screen.findByText('updateMeta refused by the service')).toBeTruthy();
    expect((screen.getByRole('textbox', { name: 'Vault name' }) as HTMLInputElement).value).toBe(' New name ');

    backend.failing.clear();
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect(await screen.findByText('New name')).toBeTruthy();
    expect(screen.queryByRole('textbox', { name: 'Vault name' })).toBeNull();
    expect(Object.keys(backend.metaCalls.at(-1)?.update ?? {})).toEqual(['title_encrypted']);
    expect(backend.records.get(id)?.title_encrypted).not.toBe('');
  });

  it('sends only the settings that changed, reserved labels kept, and asks before lowering the limit', async () => {
    const id = await backend.add('Tagged', { vault_labels: ['__board__'], vault_sharing_mode: 'shared' });
    renderLobby();
    await screen.findByText('Tagged');
    fireEvent.change(screen.getByPlaceholderText('Add label…'), { target: { value: '  Work ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    await waitFor(() => expect(backend.metaCalls).toHaveLength(1));
    expect(backend.metaCalls[0]?.update).toEqual({ vault_labels: ['__board__', 'work'] });
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Save settings' })).toBeNull());

    // Three versions are stored: keeping two asks first, and the answer "keep them all" sends nothing.
    fireEvent.change(screen.getByRole('spinbutton'), { target: { value: '2' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Keep them all' }));
    expect(backend.metaCalls).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Keep fewer versions' }));
    await waitFor(() => expect(backend.metaCalls).toHaveLength(2));
    expect(backend.metaCalls[1]).toEqual({ id, update: { max_versions: 2 } });
  });

  it('without session keys shows the unlock prompt, no empty list, and keeps creation and import off', async () => {
    await backend.add('Locked');
    useAuthStore.setState({ sessionKeys: null });
    renderLobby();
    expect(await screen.findByPlaceholderText('Enter your passphrase')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'New' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Import' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByText('No vaults yet.')).toBeNull();

    // Unlocked while the list is still on its way: the account has a vault, so no tour and no empty lobby.
    let release = () => undefined as void;
    backend.listGate = new Promise((resolve) => (release = resolve));
    await act(async () => {
      useAuthStore.setState({ sessionKeys: keys });
    });
    expect(screen.queryByText('No vaults yet.')).toBeNull();
    expect(useOnboardingTour.getState().active).toBe(false);
    await act(async () => release());
    expect(await screen.findByText('Locked')).toBeTruthy();
    expect(useOnboardingTour.getState()).toMatchObject({ active: false, completed: false });
  });

  it('keeps a running tour out of the way of the unlock prompt until the keys are back', async () => {
    useOnboardingTour.setState({ active: true, completed: false, stepIndex: 0 });
    useAuthStore.setState({ sessionKeys: null });
    renderLobby();
    expect(await screen.findByPlaceholderText('Enter your passphrase')).toBeTruthy();
    expect(screen.queryByText('Start here')).toBeNull();
    await act(async () => {
      useAuthStore.setState({ sessionKeys: keys });
    });
    expect(await screen.findByText('Start here')).toBeTruthy();
  });

  it('starts the tour for an empty account, but not when the list failed to load', async () => {
    backend.failing.add('listVaults');
    const first = renderLobby();
    expect(await screen.findByText('listVaults refused by the service')).toBeTruthy();
    expect(screen.queryByText('No vaults yet.')).toBeNull();
    expect(useOnboardingTour.getState().active).toBe(false);
    first.unmount();

    backend.failing.clear();
    renderLobby();
    expect(await screen.findByText('No vaults yet.')).toBeTruthy();
    expect(useOnboardingTour.getState()).toMatchObject({ active: true, stepIndex: 0 });
  });

  it('sends a visitor without a session to sign in', async () => {
    useAuthStore.setState({ accessToken: null, username: null, sessionKeys: null });
    renderLobby();
    expect((await screen.findByTestId('where')).textContent).toBe('/login');
  });
});
