import './clientEnvironment';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ApiError, attachmentsApi, mindmapsApi, publicationApi, type AttachmentRecord } from '../../src/api';
import { AttachmentOperations, type AttachmentOperationsDeps } from '../../src/vault/attachments';
import type { NodeAttachment } from '../../src/map';
import { sha256Hex, vaultKeys } from './material';
import { startSignedIn, type ServiceSession } from './session';

// A small upload limit, so that a batch can be refused part way by the service itself.
const UPLOAD_LIMIT = 64 * 1024;

let session: ServiceSession;
beforeAll(async () => {
  session = await startSignedIn({ env: { CBN_MAX_UPLOAD_BYTES: String(UPLOAD_LIMIT) } });
});
afterAll(async () => {
  await session?.stop();
});

describe('attachments', () => {
  it('init, upload, complete, list, download, copy, move and delete', async () => {
    const { id } = await mindmapsApi.create(vaultKeys());
    const content = new Uint8Array([9, 8, 7, 6, 5]);
    const meta = { alg: 'AES-256-GCM', wrapped_key_b64: 'AAAA', iv_b64: 'BBBB' };

    const slot = await attachmentsApi.initAttachment(id, {
      name: 'notes.pdf',
      content_type: 'application/pdf',
      size: content.length,
      node_id: 'node-1',
      encrypted: true,
      encryption_meta: meta,
    });
    expect(slot).toMatchObject({ attachment_id: expect.any(String), upload_url: expect.any(String) });
    expect(typeof slot.upload_headers).toBe('object');

    const version = await attachmentsApi.uploadPresigned(slot.upload_url, content, slot.upload_headers);
    const record = await attachmentsApi.completeAttachment(id, slot.attachment_id, {
      version_id: version ?? '',
      checksum_sha256: sha256Hex(content),
    });
    expect(record).toMatchObject({
      id: slot.attachment_id,
      node_id: 'node-1',
      name: 'notes.pdf',
      content_type: 'application/pdf',
      size_bytes: content.length,
      status: 'available',
      encryption_meta: meta,
    });
    expect(typeof record.uploaded_at).toBe('string');

    expect((await attachmentsApi.listAttachments(id)).map((a) => a.id)).toEqual([slot.attachment_id]);

    const ticket = await attachmentsApi.getAttachmentDownload(id, slot.attachment_id);
    expect(ticket).toMatchObject({
      name: 'notes.pdf',
      content_type: 'application/pdf',
      encrypted: true,
      encryption_meta: meta,
    });
    expect(Array.from(await attachmentsApi.downloadUrl(ticket.download_url))).toEqual(Array.from(content));

    const copy = await attachmentsApi.copyAttachment(id, slot.attachment_id, 'node-2');
    expect(copy).toMatchObject({ id: expect.any(String), uploaded_at: expect.any(String) });
    expect(copy.id).not.toBe(slot.attachment_id);

    await attachmentsApi.updateAttachmentNode(id, slot.attachment_id, 'node-3');
    const listed = await attachmentsApi.listAttachments(id);
    expect(listed.find((a) => a.id === slot.attachment_id)?.node_id).toBe('node-3');
    expect(listed.find((a) => a.id === copy.id)?.node_id).toBe('node-2');

    const storage = await mindmapsApi.getStorage();
    expect(storage.vaults.find((v) => v.id === id)?.attachment_count).toBe(2);

    await attachmentsApi.deleteAttachment(id, slot.attachment_id);
    expect((await attachmentsApi.listAttachments(id)).map((a) => a.id)).toEqual([copy.id]);
  });

  it('a checksum that does not match the upload is refused', async () => {
    const { id } = await mindmapsApi.create(vaultKeys());
    const content = new Uint8Array([1, 2, 3]);
    const slot = await attachmentsApi.initAttachment(id, {
      name: 'a.bin',
      content_type: 'application/octet-stream',
      size: content.length,
      encrypted: true,
      encryption_meta: {},
    });
    const version = await attachmentsApi.uploadPresigned(slot.upload_url, content, slot.upload_headers);
    await expect(
      attachmentsApi.completeAttachment(id, slot.attachment_id, {
        version_id: version ?? '',
        checksum_sha256: sha256Hex(new Uint8Array([0])),
      }),
    ).rejects.toMatchObject({ name: 'ApiError' });
  });
});

// The web app's own roads against the service: sealed files, their previews,
// and what a failed batch leaves behind.
describe('encrypted node files', () => {
  const masterKey = new Uint8Array(32).fill(42);

  function operations(vaultId: string) {
    let records: AttachmentRecord[] = [];
    const errors: (string | null)[] = [];
    const saved: { name: string; type: string; bytes: Uint8Array }[] = [];
    const deps: AttachmentOperationsDeps = {
      vaultId: () => vaultId,
      masterKey: () => masterKey,
      localMode: () => false,
      selectedNodeId: () => 'root',
      currentRoot: () => null,
      records: () => records,
      setRecordNode: () => {},
      reloadLists: async () => {
        records = await attachmentsApi.listAttachments(vaultId);
      },
      setError: (text) => errors.push(text),
      setUpload: () => {},
      flash: () => {},
      saveFile: async (blob, name) => {
        saved.push({ name, type: blob.type, bytes: new Uint8Array(await blob.arrayBuffer()) });
        return { status: 'downloaded' };
      },
      createObjectURL: () => 'blob:test',
      revokeObjectURL: () => {},
    };
    return { ops: new AttachmentOperations(deps), errors, saved, records: () => records };
  }

  const report = () => {
    const bytes = new Uint8Array(12_345);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31) % 251;
    return new File([bytes], 'report.pdf', { type: 'application/pdf' });
  };

  it('uploads a file with its card preview, reads it back, copies, moves and deletes it', async () => {
    const { id } = await mindmapsApi.create(vaultKeys());
    const { ops, errors, saved, records } = operations(id);
    const file = report();
    const plain = new Uint8Array(await file.arrayBuffer());

    const [entry] = await ops.uploadNodeFiles('n1', [file]);
    expect(errors.filter(Boolean)).toEqual([]);
    expect(entry).toMatchObject({
      name: 'report.pdf',
      size_bytes: 12_345,
      preview_kind: 'card',
      preview_content_type: 'image/svg+xml',
    });
    const listed = records();
    const main = listed.find((r) => r.id === entry!.attachment_id);
    const preview = listed.find((r) => r.id === entry!.preview_attachment_id);
    expect(main).toMatchObject({
      name: 'report.pdf',
      content_type: 'application/pdf',
      size_bytes: 12_373,
      node_id: 'n1',
      status: 'available',
    });
    expect(main?.encryption_meta).toMatchObject({
      format: 'duskfold-attachment-v1',
      duskfold_role: 'primary',
      key_wrap: 'hkdf-attachment-v1',
    });
    expect(preview).toMatchObject({
      name: 'report.pdf.preview',
      content_type: 'image/svg+xml',
      node_id: 'n1',
      status: 'available',
    });
    expect(preview?.encryption_meta).toMatchObject({
      duskfold_role: 'preview',
      preview_of_attachment_id: main!.id,
      preview_kind: 'card',
    });

    // What the service holds is ciphertext, not the file.
    const ticket = await attachmentsApi.getAttachmentDownload(id, main!.id);
    const stored = await attachmentsApi.downloadUrl(ticket.download_url);
    expect(stored.length).toBe(12_373);
    expect(Buffer.from(stored).includes(Buffer.from(plain.subarray(0, 64)))).toBe(false);

    await ops.openNodeAttachment(entry!);
    expect(saved[0]).toMatchObject({ name: 'report.pdf', type: 'application/pdf' });
    expect(Buffer.from(saved[0]!.bytes).equals(Buffer.from(plain))).toBe(true);
    const content = await ops.fetchNodeAttachmentContent(entry!);
    expect(content).toMatchObject({ name: 'report.pdf', contentType: 'application/pdf' });
    expect(await ops.loadNodeAttachmentPreview(entry!)).toBe('blob:test');

    const copy = (await ops.copyNodeAttachment(entry!, 'n2')) as NodeAttachment;
    expect(copy.attachment_id).not.toBe(entry!.attachment_id);
    await ops.openNodeAttachment(copy);
    expect(Buffer.from(saved[1]!.bytes).equals(Buffer.from(plain))).toBe(true);
    expect((await attachmentsApi.listAttachments(id)).find((r) => r.id === copy.attachment_id)?.node_id).toBe('n2');

    await ops.assignAttachmentNode(main!, 'n3');
    expect((await attachmentsApi.listAttachments(id)).find((r) => r.id === main!.id)?.node_id).toBe('n3');
    await ops.assignAttachmentNode(main!, null);
    expect((await attachmentsApi.listAttachments(id)).find((r) => r.id === main!.id)?.node_id ?? null).toBeNull();

    await ops.deleteVaultAttachment(main!);
    expect(errors.filter(Boolean)).toEqual([]);
    expect((await attachmentsApi.listAttachments(id)).map((r) => r.id)).toEqual([copy.attachment_id]);
  });

  it('a batch the service refuses part way leaves no file of it behind', async () => {
    const { id } = await mindmapsApi.create(vaultKeys());
    const { ops, errors } = operations(id);
    // The service refuses uploads above its limit: the second file fails at init.
    const big = new File([new Uint8Array(UPLOAD_LIMIT + 1)], 'huge.bin', { type: 'application/octet-stream' });
    expect(await ops.uploadNodeFiles('n1', [report(), big])).toEqual([]);
    expect(errors.at(-1)).toContain('huge.bin');
    expect(await attachmentsApi.listAttachments(id)).toEqual([]);
    const storage = await mindmapsApi.getStorage();
    expect(storage.vaults.find((v) => v.id === id)?.attachment_count ?? 0).toBe(0);
  });
});

describe('shares and publication of a fresh vault', () => {
  it('lists no shares and reads the publication as not published', async () => {
    const { id } = await mindmapsApi.create(vaultKeys());
    expect(await attachmentsApi.listShares(id)).toEqual([]);
    const error = await publicationApi.get(id).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect((error as ApiError).status).toBe(404);
  });
});

// Served by the service in a later step; the client objects for them exist already.
describe('endpoints the service does not serve yet', () => {
  it.todo('share exports: createShare, completeShareUpload, revokeShare, share attachments, public share reads');
  it.todo('publication and brand: create, complete, unpublish, attachments, getBrand, setTagline, logo');
  it.todo('support messages and notifications');
  it.todo('unlock methods, rotation manifest and rotate-credentials, federated handoff and enrolment');
  it.todo('feedback: submitAuthenticated and submit');
});
