import { describe, expect, it, vi } from 'vitest';
import type { AttachmentRecord } from '../../api';
import type { MapDocument } from '../../map';
import { buildPublicationPayload, publishableFiles, publicationTitle } from './publicationPayload';
import { publishMap, type PublishDeps } from './publishMap';

const doc: MapDocument = {
  version: 'tree',
  root: {
    id: 'root',
    text: 'Root',
    children: [{ id: 'n1', text: 'Link', children: [], link: { type: 'vault', id: 'v2', label: 'Secret plans' } }],
  } as MapDocument['root'],
  view_state: { pan_x: 0, pan_y: 0, zoom: 1, focus_mode: false, focus_anchor_id: null, selected_node_id: 'root' },
  image_sizes: { S: 64, M: 128, L: 256 },
};

const file = (id: string, extra: Partial<AttachmentRecord> = {}): AttachmentRecord =>
  ({
    id,
    name: `${id}.txt`,
    content_type: 'text/plain',
    size_bytes: 3,
    uploaded_at: '',
    status: 'available',
    node_id: 'n1',
    encryption_meta: { duskfold_role: 'primary' },
    ...extra,
  }) as AttachmentRecord;

describe('publication payload', () => {
  it.each([
    ['  Field  ', 'Saved', 'Field'],
    ['   ', 'Saved', 'Saved'],
    ['', null, 'Untitled map'],
  ])('title of field %j and saved %j is %j', (field, saved, title) => {
    expect(publicationTitle(field, saved)).toBe(title);
  });

  it("leaves out other vaults' titles, keeps key order and the document otherwise", () => {
    const p = buildPublicationPayload({
      title: 'T',
      document: doc,
      attachments: [],
      now: new Date(Date.UTC(2026, 0, 2)),
    });
    expect(Object.keys(p)).toEqual(['format', 'title', 'exported_at', 'tree', 'attachments']);
    expect(p.exported_at).toBe('2026-01-02T00:00:00.000Z');
    expect(p.tree.root.children[0]?.link).toEqual({ type: 'vault', id: 'v2' });
    expect(JSON.stringify(p)).not.toContain('Secret plans');
    expect(doc.root.children[0]?.link?.label).toBe('Secret plans');
  });

  it('publishes only complete files that are not previews', () => {
    const files = [
      file('a'),
      file('b', { status: 'pending' }),
      file('c', { encryption_meta: { duskfold_role: 'preview' } }),
      file('d', { encryption_meta: { duskfold_role: 'vault_preview' } }),
    ];
    expect(publishableFiles(files).map((f) => f.id)).toEqual(['a']);
  });
});

function fakeDeps(stored: Record<string, Uint8Array>) {
  const uploads: Array<{ url: string; bytes: Uint8Array; headers?: Record<string, string> }> = [];
  const completes: Array<{ aid?: string; checksum: string }> = [];
  const deps: PublishDeps = {
    publication: {
      create: vi.fn(async () => ({ upload_url: '/api/pub/upload', upload_headers: {} })),
      complete: vi.fn(async (_id, input) => void completes.push({ checksum: input.checksum_sha256 })),
      initAttachment: vi.fn(async (_id, input) => ({
        attachment_id: `p-${input.source_attachment_id}`,
        upload_url: `/api/pub/files/${input.source_attachment_id}`,
      })),
      completeAttachment: vi.fn(
        async (_id, aid, input) => void completes.push({ aid, checksum: input.checksum_sha256 }),
      ),
      unpublish: vi.fn(async () => undefined),
    },
    listAttachments: vi.fn(async () => [file('a')]),
    getAttachmentDownload: vi.fn(async (_id, aid) => ({
      download_url: `/api/dl/${aid}`,
      content_type: 'text/plain',
      encrypted: true,
    })),
    downloadUrl: vi.fn(async (url: string) => stored[url] as Uint8Array),
    uploadPresigned: vi.fn(async (url, bytes, headers) => {
      uploads.push({ url, bytes, headers });
      return 'v1';
    }),
    // Stands for opening the sealed file: the plain bytes are the reverse.
    decryptAttachment: vi.fn(async (bytes: Uint8Array) => bytes.slice().reverse()),
    sha256Hex: vi.fn(async (bytes: Uint8Array) => `sha:${new TextDecoder().decode(bytes)}`),
    now: () => new Date(Date.UTC(2026, 0, 1)),
  };
  return { deps, uploads, completes };
}

describe('publishing a map', () => {
  it('uploads plain files with their own checksums, then the payload listing them', async () => {
    const { deps, uploads, completes } = fakeDeps({ '/api/dl/a': new TextEncoder().encode('cba') });
    const done = await publishMap(deps, {
      vaultId: 'v1',
      document: doc,
      titleField: 'Plans',
      savedTitle: null,
      attachments: [],
      form: { includeAttachments: true, brandingMode: 'none' },
      wasPublished: false,
    });
    expect(done).toBe('Map published');
    expect(deps.listAttachments).toHaveBeenCalledOnce();
    expect(new TextDecoder().decode(uploads[0]!.bytes)).toBe('abc');
    expect(uploads[0]!.headers?.['Content-Type']).toBe('text/plain');
    expect(completes[0]).toEqual({ aid: 'p-a', checksum: 'sha:abc' });
    const payload = JSON.parse(new TextDecoder().decode(uploads[1]!.bytes));
    expect(payload.attachments).toEqual([
      {
        source_attachment_id: 'a',
        published_attachment_id: 'p-a',
        name: 'a.txt',
        content_type: 'text/plain',
        size_bytes: 3,
        node_id: 'n1',
      },
    ]);
    expect(uploads[1]!.headers?.['Content-Type']).toBe('application/vnd.cobaltnest.publication+json');
    expect(completes[1]!.checksum).toBe(`sha:${new TextDecoder().decode(uploads[1]!.bytes)}`);
  });

  it('sends no files and an empty list without "Include attached files", and says republished', async () => {
    const { deps, uploads } = fakeDeps({});
    const done = await publishMap(deps, {
      vaultId: 'v1',
      document: doc,
      titleField: '',
      savedTitle: 'Saved',
      attachments: [file('a')],
      form: { includeAttachments: false, brandingMode: 'cobaltnest' },
      wasPublished: true,
    });
    expect(done).toBe('Map republished');
    expect(uploads).toHaveLength(1);
    expect(JSON.parse(new TextDecoder().decode(uploads[0]!.bytes)).attachments).toEqual([]);
    expect(deps.publication.create).toHaveBeenCalledWith(
      'v1',
      expect.objectContaining({ title: 'Saved', size_bytes: 0 }),
    );
  });
});
