import { describe, expect, it, vi } from 'vitest';
import type { AttachmentRecord } from '../../api';
import { base64ToBytes } from '../../crypto';
import { blobBytes, type SaveOutcome } from '../../exchange/saving';
import type { MapNode } from '../../map';
import { AttachmentOperations, type AttachmentOperationsDeps, type UploadState } from './attachmentOperations';
import { ATTACHMENT_TEXTS } from './messages';
import { memoryAttachmentClient } from './testing/memoryAttachmentClient';

const master = new Uint8Array(32).fill(3);

function setUp(overrides: Partial<AttachmentOperationsDeps> = {}) {
  const service = memoryAttachmentClient();
  const errors: (string | null)[] = [];
  const labels: UploadState[] = [];
  const flashes: string[] = [];
  const saved: { name: string; type: string; bytes: Uint8Array }[] = [];
  const revoked: string[] = [];
  let urls = 0;
  const recordNodes: [string, string | null][] = [];
  const root: MapNode = { id: 'root', text: 'r', children: [] };
  const ops = new AttachmentOperations({
    vaultId: () => 'v1',
    masterKey: () => master,
    localMode: () => false,
    selectedNodeId: () => 'root',
    currentRoot: () => root,
    records: () => [...service.files.values()].map((f) => f.record),
    setRecordNode: (id, node) => recordNodes.push([id, node]),
    reloadLists: vi.fn(async () => {}),
    setError: (t) => errors.push(t),
    setUpload: (s) => labels.push(s),
    flash: (t) => flashes.push(t),
    client: service.client,
    saveFile: async (blob, name): Promise<SaveOutcome> => {
      saved.push({ name, type: blob.type, bytes: await blobBytes(blob) });
      return { status: 'downloaded' };
    },
    createObjectURL: () => `blob:app/${++urls}`,
    revokeObjectURL: (u) => revoked.push(u),
    randomUUID: () => '123e4567-e89b-42d3-a456-426614174000',
    now: () => new Date('2026-12-15T12:00:00.000Z'),
    ...overrides,
  });
  return { ops, service, errors, labels, flashes, saved, revoked, recordNodes, root };
}

const pdf = () => new File([new Uint8Array(12345).fill(65)], 'report.pdf', { type: 'application/pdf' });

describe('uploadNodeFiles', () => {
  it('uploads "report.pdf" and its card preview as two records, and answers the node entry', async () => {
    const { ops, service, labels, flashes } = setUp();
    const [entry, ...rest] = await ops.uploadNodeFiles('n7', [pdf()]);
    expect(rest).toEqual([]);
    const [main, preview] = [...service.files.values()];
    expect(main!.record).toMatchObject({
      name: 'report.pdf',
      content_type: 'application/pdf',
      node_id: 'n7',
      status: 'available',
      size_bytes: 12373,
    });
    expect(main!.bytes!.length).toBe(12373);
    expect(main!.record.encryption_meta).toMatchObject({ duskfold_role: 'primary', key_wrap: 'hkdf-attachment-v1' });
    expect(preview!.record).toMatchObject({
      name: 'report.pdf.preview',
      content_type: 'image/svg+xml',
      node_id: 'n7',
      status: 'available',
    });
    expect(preview!.record.encryption_meta).toMatchObject({
      duskfold_role: 'preview',
      preview_of_attachment_id: main!.record.id,
      preview_kind: 'card',
    });
    // Ciphertext never travels under the plain file's type.
    expect([main!.uploadType, preview!.uploadType]).toEqual(['application/octet-stream', 'application/octet-stream']);
    expect(entry).toEqual({
      attachment_id: main!.record.id,
      preview_attachment_id: preview!.record.id,
      name: 'report.pdf',
      content_type: 'application/pdf',
      size_bytes: 12345,
      preview_content_type: 'image/svg+xml',
      preview_kind: 'card',
      uploaded_at: '2026-12-15T12:00:00.000Z',
    });
    expect(labels.map((l) => l.label)).toEqual(['Encrypting file previews…', 'Uploading report.pdf…', '']);
    expect(flashes).toEqual(['1 node attachment uploaded']);
  });

  it('deletes every record of a batch that fails part way and names the failed file', async () => {
    const { ops, service, errors } = setUp();
    service.failWhen((call, arg) => (call === 'complete' && arg === 'a4' ? new Error('Checksum mismatch') : null));
    const second = new File(['second'], 'notes.txt', { type: 'text/plain' });
    expect(await ops.uploadNodeFiles('n1', [pdf(), second])).toEqual([]);
    expect(service.files.size).toBe(0);
    expect(await service.client.listAttachments('v1')).toEqual([]);
    expect(service.calls.filter((c) => c.startsWith('delete')).sort()).toEqual([
      'delete a1',
      'delete a2',
      'delete a3',
      'delete a4',
    ]);
    expect(errors.at(-1)).toContain('notes.txt');
    expect(errors.at(-1)).toContain('Checksum mismatch');
  });

  it('keeps files inside the document in local mode', async () => {
    const { ops, service, flashes } = setUp({ localMode: () => true });
    const [entry] = await ops.uploadNodeFiles('n1', [new File(['abc'], 'a.txt', { type: 'text/plain' })]);
    expect(service.calls).toEqual([]);
    expect(entry).toMatchObject({
      attachment_id: 'local-123e4567-e89b-42d3-a456-426614174000',
      preview_attachment_id: null,
      preview_kind: 'card',
      inline_data_base64: 'YWJj',
    });
    expect(new TextDecoder().decode(base64ToBytes(entry!.inline_preview_data_base64!))).toContain('<svg');
    expect(flashes).toEqual(['1 local attachment added']);
  });
});

describe('uploadVaultFiles', () => {
  it('sends files without a role and without a node when the root is selected', async () => {
    const { ops, service, flashes } = setUp();
    await ops.uploadVaultFiles([new File(['x'], 'a.bin'), new File(['y'], 'b.bin')]);
    const records = [...service.files.values()].map((f) => f.record);
    expect(records.map((r) => [r.name, r.node_id, r.content_type, r.encryption_meta?.duskfold_role])).toEqual([
      ['a.bin', null, 'application/octet-stream', undefined],
      ['b.bin', null, 'application/octet-stream', undefined],
    ]);
    expect(flashes).toEqual(['2 attachments uploaded']);
  });
});

describe('reading files back', () => {
  it('downloads, decrypts and saves a node file under its answered name and type', async () => {
    const { ops, saved } = setUp();
    const [entry] = await ops.uploadNodeFiles('n1', [pdf()]);
    await ops.openNodeAttachment(entry!);
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ name: 'report.pdf', type: 'application/pdf' });
    expect(saved[0]!.bytes).toEqual(new Uint8Array(12345).fill(65));
  });

  it('never hands on a file the service calls unencrypted without opening it', async () => {
    const { ops, service, saved, errors } = setUp();
    const [entry] = await ops.uploadNodeFiles('n1', [pdf()]);
    service.client.getAttachmentDownload = async () => ({
      download_url: '/api/blob/a1',
      name: 'x',
      content_type: 'text/html',
      encrypted: false,
      encryption_meta: null,
    });
    expect(await ops.openNodeAttachment(entry!)).toBeNull();
    expect(await ops.fetchNodeAttachmentContent(entry!)).toBeNull();
    expect(saved).toEqual([]);
    expect(errors.at(-1)).toBe(ATTACHMENT_TEXTS.missingOwnerMeta);
  });

  it('loads a preview once per source, silently answers nothing for a missing one, and reports other failures', async () => {
    const { ops, service, errors, revoked } = setUp();
    const [entry] = await ops.uploadNodeFiles('n1', [pdf()]);
    const [a, b] = await Promise.all([ops.loadNodeAttachmentPreview(entry!), ops.loadNodeAttachmentPreview(entry!)]);
    expect(a).toBe('blob:app/1');
    expect(b).toBe(a);
    expect(service.calls.filter((c) => c.startsWith('download'))).toEqual([`download ${entry!.preview_attachment_id}`]);

    errors.length = 0;
    expect(
      await ops.loadNodeAttachmentPreview({ ...entry!, attachment_id: 'x', preview_attachment_id: 'gone' }),
    ).toBeNull();
    expect(errors).toEqual([]);
    service.failWhen((call) => (call === 'download' ? new Error('Service unavailable') : null));
    expect(
      await ops.loadNodeAttachmentPreview({ ...entry!, attachment_id: 'y', preview_attachment_id: 'pv-y' }),
    ).toBeNull();
    expect(errors.at(-1)).toBe('Service unavailable');

    service.failWhen(() => null);
    await ops.deleteNodeAttachment(entry!);
    expect(revoked).toEqual(['blob:app/1']);
    expect(service.files.size).toBe(0);
  });
});

describe('managing files', () => {
  it('copies a file for another node without its preview', async () => {
    const { ops } = setUp();
    const [entry] = await ops.uploadNodeFiles('n1', [pdf()]);
    expect(await ops.copyNodeAttachment(entry!, 'n2')).toEqual({
      ...entry,
      attachment_id: 'a3',
      preview_attachment_id: null,
      uploaded_at: '2026-02-02T00:00:00Z',
    });
  });

  it('types a preview address only as a picture, whatever the service answers', async () => {
    const types: string[] = [];
    const { ops, service } = setUp({ createObjectURL: (blob) => (types.push(blob.type), 'blob:x') });
    const [entry] = await ops.uploadNodeFiles('n1', [pdf()]);
    const real = service.client.getAttachmentDownload;
    service.client.getAttachmentDownload = async (v, a) => ({ ...(await real(v, a)), content_type: 'text/html' });
    await ops.loadNodeAttachmentPreview(entry!);
    expect(types).toEqual(['application/octet-stream']);
  });

  it('deletes the previews of a vault file first, then the file', async () => {
    const { ops, service } = setUp();
    const [entry] = await ops.uploadNodeFiles('n1', [pdf()]);
    const record = service.files.get(entry!.attachment_id)!.record as AttachmentRecord;
    service.calls.length = 0;
    await ops.deleteVaultAttachment(record);
    expect(service.calls).toEqual([`delete ${entry!.preview_attachment_id}`, `delete ${entry!.attachment_id}`]);
  });

  it('moves a file to the vault root and updates the loaded list', async () => {
    const { ops, service, recordNodes } = setUp();
    await ops.uploadVaultFiles([new File(['x'], 'a.bin')]);
    const record = [...service.files.values()][0]!.record;
    await ops.assignAttachmentNode(record, null);
    expect(recordNodes).toEqual([[record.id, null]]);
  });

  it('passes a failed node-file deletion on to the caller as well', async () => {
    const { ops, service, errors } = setUp();
    service.failWhen((call) => (call === 'delete' ? new Error('') : null));
    const entry = { attachment_id: 'a9', name: 'n', content_type: 'text/plain', size_bytes: 1 };
    await expect(ops.deleteNodeAttachment(entry)).rejects.toThrow();
    expect(errors.at(-1)).toBe(ATTACHMENT_TEXTS.nodeDeleteFailed);
  });

  it('says a local file without its payload is unavailable', async () => {
    const { ops, errors } = setUp({ localMode: () => true });
    expect(
      await ops.openNodeAttachment({ attachment_id: 'local-1', name: 'n', content_type: 'text/plain', size_bytes: 1 }),
    ).toBeNull();
    expect(errors.at(-1)).toBe(ATTACHMENT_TEXTS.localPayloadMissing);
  });
});
