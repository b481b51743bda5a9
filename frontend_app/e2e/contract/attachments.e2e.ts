import './clientEnvironment';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ApiError, attachmentsApi, mindmapsApi, publicationApi } from '../../src/api';
import { sha256Hex, vaultKeys } from './material';
import { startSignedIn, type ServiceSession } from './session';

let session: ServiceSession;
beforeAll(async () => {
  session = await startSignedIn();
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
    expect(ticket).toMatchObject({ name: 'notes.pdf', content_type: 'application/pdf', encrypted: true, encryption_meta: meta });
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
      attachmentsApi.completeAttachment(id, slot.attachment_id, { version_id: version ?? '', checksum_sha256: sha256Hex(new Uint8Array([0])) }),
    ).rejects.toMatchObject({ name: 'ApiError' });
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
