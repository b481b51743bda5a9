import { describe, expect, it } from 'vitest';
import type { AttachmentRecord, InitAttachmentInput } from '../../../api';
import { randomBytes, textToBytes } from '../../../crypto';
import { decryptAttachment as openFile } from '../../attachments';
import { queueVaultPreviews, type PreviewUploadDeps } from './uploadVaultPreviews';

const old = (id: string, role: string | null): AttachmentRecord => ({
  id,
  name: id,
  content_type: 'image/webp',
  size_bytes: 1,
  uploaded_at: '',
  status: 'available',
  encryption_meta: role ? { duskfold_role: role, preview_theme: 'dark' } : null,
});

function fakeApi(existing: AttachmentRecord[]) {
  const log: string[] = [];
  const inits: InitAttachmentInput[] = [];
  const uploads: { bytes: Uint8Array; headers: Record<string, string> }[] = [];
  let n = 0;
  const api: PreviewUploadDeps['api'] = {
    listAttachments: async () => (log.push('list'), existing),
    initAttachment: async (_id, input) => {
      inits.push(input);
      n += 1;
      log.push(`init ${input.name}`);
      return { attachment_id: `new${n}`, upload_url: `/api/up/${n}`, upload_headers: { 'x-slot': `${n}` } };
    },
    uploadPresigned: async (_url, bytes, headers) => (uploads.push({ bytes, headers: headers ?? {} }), null),
    completeAttachment: async (_id, aid, body) => {
      log.push(`complete ${aid} ${body.version_id === '' ? 'no-version' : body.version_id}`);
      return old(aid, 'vault_preview');
    },
    deleteAttachment: async (_id, aid) => {
      log.push(`delete ${aid}`);
    },
  };
  return { api, log, inits, uploads };
}

describe('lobby pictures after a save', () => {
  it('stores one sealed picture per theme with its counts, then removes only the older pictures', async () => {
    const masterKey = randomBytes(32);
    const fake = fakeApi([old('older-dark', 'vault_preview'), old('a-file', null), old('node-preview', 'preview')]);
    const root = { id: 'root', text: 'r', notes: 'n', children: [{ id: 'a', text: 'a', children: [] }] };
    await queueVaultPreviews(
      'v1',
      { root, image_sizes: { S: 64, M: 128, L: 256 } },
      { masterKey },
      {
        api: fake.api,
        render: async (_doc, theme) => ({
          bytes: textToBytes(`picture ${theme}`) as Uint8Array<ArrayBuffer>,
          contentType: 'image/webp',
          stats: { nodeCount: 2, noteCount: 1, attachmentCount: 0 },
        }),
      },
    );
    expect(fake.log).toEqual([
      'list',
      'init __vault_preview_dark.webp',
      'complete new1 no-version',
      'init __vault_preview_light.webp',
      'complete new2 no-version',
      'delete older-dark',
    ]);
    expect(fake.inits[1]?.encryption_meta).toMatchObject({
      duskfold_role: 'vault_preview',
      preview_theme: 'light',
      node_count: 2,
      note_count: 1,
      attachment_count: 0,
      key_wrap: 'hkdf-attachment-v1',
    });
    // Ciphertext travels as octet-stream; the picture's own type stays on the record.
    expect(fake.uploads[0]?.headers).toEqual({ 'x-slot': '1', 'Content-Type': 'application/octet-stream' });
    expect(fake.inits[0]?.content_type).toBe('image/webp');
    // What travels opens only with the account's key and is the picture itself.
    const opened = await openFile(fake.uploads[1]?.bytes as Uint8Array, fake.inits[1]?.encryption_meta, masterKey);
    expect(new TextDecoder().decode(opened)).toBe('picture light');
    await expect(
      openFile(fake.uploads[1]?.bytes as Uint8Array, fake.inits[1]?.encryption_meta, randomBytes(32)),
    ).rejects.toThrow();
  });

  it('removes the record of a picture whose upload failed, and keeps the older pictures', async () => {
    const fake = fakeApi([old('older-dark', 'vault_preview')]);
    fake.api.uploadPresigned = async () => {
      throw new Error('store down');
    };
    await expect(
      queueVaultPreviews(
        'v1',
        { root: { id: 'root', text: 'r', children: [] }, image_sizes: { S: 64, M: 128, L: 256 } },
        { masterKey: randomBytes(32) },
        {
          api: fake.api,
          render: async () => ({
            bytes: textToBytes('p') as Uint8Array<ArrayBuffer>,
            contentType: 'image/webp',
            stats: { nodeCount: 1, noteCount: 0, attachmentCount: 0 },
          }),
        },
      ),
    ).rejects.toThrow('store down');
    expect(fake.log).toEqual(['list', 'init __vault_preview_dark.webp', 'delete new1']);
  });
});
