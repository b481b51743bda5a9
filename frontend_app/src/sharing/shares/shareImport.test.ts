import { beforeEach, describe, expect, it, vi } from 'vitest';
import { generateKeyPairs, type SessionKeys } from '../../crypto';
import type { PublicShare } from '../../api';
import type { VaultBackend } from '../../vault/backends';
import { encryptShareAttachment } from './shareCodec';
import { importSharedVault } from './shareRoads';

const api = vi.hoisted(() => ({
  uploads: [] as Array<{ url: string; headers: Record<string, string> }>,
  stored: new Uint8Array(),
}));

vi.mock('../../api', async (original) => {
  const real = await original<typeof import('../../api')>();
  return {
    ...real,
    downloadUrl: vi.fn(async () => api.stored),
    uploadPresigned: vi.fn(async (url: string, _bytes: Uint8Array, headers: Record<string, string> = {}) => {
      api.uploads.push({ url, headers });
      return 'v1';
    }),
    attachmentsApi: {
      ...real.attachmentsApi,
      getPublicShareAttachmentDownload: vi.fn(async () => ({
        download_url: 'https://store.example/share-file',
        content_type: 'image/png',
      })),
      initAttachment: vi.fn(async () => ({
        attachment_id: 'a-new',
        upload_url: 'https://store.example/bucket/file?X-Amz-Signature=s',
        // The store signed the type of what the vault holds: ciphertext.
        upload_headers: { 'Content-Type': 'application/octet-stream', 'x-amz-acl': 'private' },
      })),
      completeAttachment: vi.fn(async () => ({})),
    },
  };
});

describe('importing a share with files', () => {
  beforeEach(() => {
    api.uploads.length = 0;
  });

  it('sends each file to the store with exactly the headers its address was signed for', async () => {
    const shareKey = crypto.getRandomValues(new Uint8Array(32));
    api.stored = (await encryptShareAttachment(new TextEncoder().encode('a picture'), shareKey)).ciphertext;
    const pairs = generateKeyPairs();
    const keys: SessionKeys = {
      masterKey: crypto.getRandomValues(new Uint8Array(32)),
      classicalPrivKey: pairs.classical.privateKey,
      classicalPubKey: pairs.classical.publicKey,
      pqPrivKey: pairs.pq.secretKey,
      pqPubKey: pairs.pq.publicKey,
    };
    const backend = {
      createVault: vi.fn(async () => ({ id: 'v-new' })),
      uploadBlob: vi.fn(async () => undefined),
      updateMeta: vi.fn(async () => undefined),
    } as unknown as VaultBackend;
    const share = {
      attachments: [{ id: 'f1', name: 'photo.png', content_type: 'image/png', node_id: 'n1' }],
    } as unknown as PublicShare;
    const payload = {
      title: 'Plans',
      tree: { root: { id: 'n1', text: 'Plans', children: [] } },
      exported_at: '2026-01-01T00:00:00Z',
      source_vault_id: 'v-old',
      include_attachments: true,
    } as never;

    await importSharedVault({ shareId: 's1', share, payload, shareKey, keys, backend, localMode: false });

    expect(api.uploads).toEqual([
      {
        url: 'https://store.example/bucket/file?X-Amz-Signature=s',
        headers: { 'Content-Type': 'application/octet-stream', 'x-amz-acl': 'private' },
      },
    ]);
  });
});
