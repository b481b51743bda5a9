import { beforeEach, describe, expect, it, vi } from 'vitest';
import { attachmentsApi, type PublicShare } from '../../api';
import { generateKeyPairs, randomBytes, type SessionKeys } from '../../crypto';
import type { MapDocument } from '../../map';
import {
  DEFAULT_SHARE_FORM,
  importSharedVault,
  safeFileName,
  shareExpiry,
  shareFormProblem,
  shareName,
  type ImportInput,
} from './shareRoads';

// Every document key the import seals with, to check it is wiped afterwards.
const sealedWith = vi.hoisted(() => [] as Uint8Array[]);
vi.mock('../../crypto', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../crypto')>();
  return {
    ...actual,
    encryptJsonDocument: (doc: unknown, dek: Uint8Array) => {
      sealedWith.push(dek);
      return actual.encryptJsonDocument(doc, dek);
    },
  };
});

const form = (patch: Partial<typeof DEFAULT_SHARE_FORM>) => ({
  ...DEFAULT_SHARE_FORM,
  passphrase: 'a long passphrase',
  passphraseConfirm: 'a long passphrase',
  ...patch,
});
const now = new Date(Date.UTC(2026, 0, 1));

describe('share form', () => {
  it.each([
    [
      '12 blanks',
      form({ passphrase: ' '.repeat(12), passphraseConfirm: ' '.repeat(12) }),
      'A share passphrase is required.',
    ],
    [
      '11 characters',
      form({ passphrase: 'abcdefghijk', passphraseConfirm: 'abcdefghijk' }),
      'Use a share passphrase of at least 12 characters, or press Generate.',
    ],
    [
      'a different confirmation',
      form({ passphraseConfirm: 'another one!!' }),
      'The share passphrase confirmation does not match.',
    ],
    ['400 days', form({ expiresInDays: '400' }), null],
    ['too many days', form({ expiresInDays: '99999999' }), 'Choose an expiry of at most 36500 days.'],
    ['too many days but never expiring', form({ expiresInDays: '99999999', neverExpires: true }), null],
    ['blanks around the passphrase', form({ passphrase: '  spaced out  ', passphraseConfirm: '  spaced out  ' }), null],
  ])('%s', (_what, f, problem) => {
    expect(shareFormProblem(f)).toBe(problem);
  });

  it.each([
    [{ neverExpires: true }, undefined],
    [{ expiresInDays: '' }, undefined],
    [{ expiresInDays: '0' }, undefined],
    [{ expiresInDays: '-3' }, undefined],
    [{ expiresInDays: '7' }, '2026-01-08T00:00:00.000Z'],
    [{ expiresInDays: '400' }, '2027-02-05T00:00:00.000Z'],
  ])('expiry of %j is %s', (patch, expected) => {
    expect(shareExpiry(form(patch), now)).toBe(expected);
  });

  it('names an emptied file name after the title', () => {
    expect(shareName(form({ name: '  ' }), 'Plans')).toBe('Plans.cbnshare');
    expect(shareName(form({ name: '' }), '')).toBe('vault.cbnshare');
  });

  it.each([
    ['../../etc/passwd', 'passwd'],
    ['C:\\Users\\x\\evil.exe', 'evil.exe'],
    ['re\u0000port\u001b.pdf', 'report.pdf'],
    ['..', 'download'],
    ['', 'download'],
  ])('saves %j as %j', (name, saved) => {
    expect(safeFileName(name)).toBe(saved);
  });
});

describe('importing a share', () => {
  const pairs = generateKeyPairs();
  const keys: SessionKeys = {
    masterKey: randomBytes(32),
    classicalPrivKey: pairs.classical.privateKey,
    classicalPubKey: pairs.classical.publicKey,
    pqPrivKey: pairs.pq.secretKey,
    pqPubKey: pairs.pq.publicKey,
  };
  const tree: MapDocument = {
    version: 'tree',
    root: { id: 'root', text: 'Shared', children: [] },
    view_state: { pan_x: 0, pan_y: 0, zoom: 1, focus_mode: false, focus_anchor_id: null, selected_node_id: 'root' },
    image_sizes: { S: 64, M: 128, L: 256 },
  };
  const share = (attachments: PublicShare['attachments']): PublicShare => ({
    name: 's.cbnshare',
    passphrase_hint: null,
    expires_at: null,
    created_at: '2026-01-01T00:00:00Z',
    size_bytes: 1,
    download_url: 'https://store.invalid/s',
    encryption_meta: {},
    attachments,
  });

  function setUp(failing: 'uploadBlob' | 'attachment' | null) {
    const vaults = new Set<string>();
    const backend: ImportInput['backend'] = {
      createVault: vi.fn(async () => {
        vaults.add('v-new');
        return { id: 'v-new' };
      }),
      uploadBlob: vi.fn(async () => {
        if (failing === 'uploadBlob') throw new Error('upload cut off');
      }),
      deleteVault: vi.fn(async (id: string) => {
        vaults.delete(id);
      }),
      updateMeta: vi.fn(async () => {}),
    };
    vi.spyOn(attachmentsApi, 'getPublicShareAttachmentDownload').mockRejectedValue(new Error('share file gone'));
    const input: ImportInput = {
      shareId: 'share-1',
      share: share(
        failing === 'attachment'
          ? [{ id: 'a1', name: 'f.pdf', content_type: 'application/pdf', node_id: null, size_bytes: 3 }]
          : [],
      ),
      payload: {
        title: 'Shared',
        tree,
        exported_at: '2026-01-01T00:00:00Z',
        source_vault_id: 'v-src',
        include_attachments: true,
      },
      shareKey: randomBytes(32),
      keys,
      backend,
      localMode: false,
    };
    return { backend, vaults, input };
  }

  beforeEach(() => {
    sealedWith.length = 0;
  });

  it.each([
    ['the content upload', 'uploadBlob' as const, 'upload cut off'],
    ['a file of the share', 'attachment' as const, 'share file gone'],
  ])('a failure of %s removes the half-made vault', async (_what, failing, message) => {
    const { backend, vaults, input } = setUp(failing);
    await expect(importSharedVault(input)).rejects.toThrow(message);
    expect(backend.deleteVault).toHaveBeenCalledWith('v-new');
    expect(vaults.size).toBe(0);
    expect(backend.updateMeta).not.toHaveBeenCalled();
    for (const dek of sealedWith) expect(dek.every((b) => b === 0)).toBe(true);
  });

  it('a whole import keeps the vault, labels it and wipes the document key', async () => {
    const { backend, vaults, input } = setUp(null);
    await expect(importSharedVault(input)).resolves.toMatchObject({ id: 'v-new' });
    expect(vaults.has('v-new')).toBe(true);
    expect(backend.deleteVault).not.toHaveBeenCalled();
    expect(sealedWith).toHaveLength(1);
    expect(sealedWith[0]!.every((b) => b === 0)).toBe(true);
  });
});
