import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { attachmentsApi } from './attachmentsApi';
import { setServerUrl } from './origin';
import { json, stubFetch, text } from './testing/stubFetch';
import { downloadUrl, uploadPresigned } from './transfers';
import { fakeSession } from './testing/fakeSession';

const BYTES = new Uint8Array([1, 2, 3]);

beforeEach(() => {
  fakeSession({ accessToken: 'tok', refreshToken: 'r' });
  window.__CBN_DESKTOP__ = { invoke: async () => null, setZoom: async () => {}, readClipboardImage: async () => null };
  setServerUrl('https://svc.example.org');
});

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__CBN_DESKTOP__;
  localStorage.clear();
});

describe('uploadPresigned', () => {
  it.each<[string, Record<string, string>, unknown, string | null, string]>([
    [
      'content type from "Content-Type"',
      { 'Content-Type': 'image/png', 'x-extra': '1' },
      { version_id: 'v7' },
      'v7',
      'image/png',
    ],
    ['content type from "content-type"', { 'content-type': 'audio/webm' }, { version_id: 'v8' }, 'v8', 'audio/webm'],
    ['no content type, no version', {}, {}, null, 'application/octet-stream'],
  ])('to an API path: %s', async (_name, headers, answer, version, contentType) => {
    const { seen } = stubFetch(json(200, answer));
    await expect(uploadPresigned('/api/mindmaps/v1/attachments/a1/upload', BYTES, headers)).resolves.toBe(version);
    const req = seen[0]!;
    expect(req).toMatchObject({ url: 'https://svc.example.org/api/mindmaps/v1/attachments/a1/upload', method: 'POST' });
    expect(req.headers.get('Content-Type')).toBe(contentType);
    expect(req.headers.get('Authorization')).toBe('Bearer tok');
    if (headers['x-extra']) expect(req.headers.get('x-extra')).toBe('1');
  });

  it('to an object store: PUT with exactly the given headers and no token', async () => {
    const { seen } = stubFetch(
      new Response(null, { status: 200, headers: { 'x-amz-version-id': 'obj-3' } }),
      new Response(null, { status: 200 }),
    );
    const address = 'https://store.example.net/bucket/key?X-Amz-Signature=abc';
    await expect(uploadPresigned(address, BYTES, { 'Content-Type': 'application/octet-stream' })).resolves.toBe(
      'obj-3',
    );
    await expect(uploadPresigned(address, BYTES)).resolves.toBeNull();
    expect(seen[0]).toMatchObject({ url: address, method: 'PUT' });
    expect([...seen[0]!.headers.keys()]).toEqual(['content-type']);
    expect([...seen[1]!.headers.keys()]).toEqual([]);
  });

  it('an object-store refusal reads "Upload failed: <status> <status text>"', async () => {
    stubFetch(text(403, '<Error/>', 'Forbidden'));
    await expect(uploadPresigned('https://store.example.net/k', BYTES)).rejects.toMatchObject({
      status: 403,
      message: 'Upload failed: 403 Forbidden',
    });
  });
});

describe('downloadUrl', () => {
  it.each<[string, string, string, string | null]>([
    [
      'API path: through the client, with the token',
      '/api/mindmaps/v1/attachments/a1/raw',
      'https://svc.example.org/api/mindmaps/v1/attachments/a1/raw',
      'Bearer tok',
    ],
    ['share path: on the service origin, no token', '/share/s1/blob', 'https://svc.example.org/share/s1/blob', null],
    [
      'absolute address: unchanged, no token',
      'https://store.example.net/k?sig=1',
      'https://store.example.net/k?sig=1',
      null,
    ],
  ])('%s', async (_name, address, fetched, auth) => {
    const { seen } = stubFetch(new Response(new Uint8Array([4, 5])));
    expect(Array.from(await downloadUrl(address))).toEqual([4, 5]);
    expect(seen[0]!.url).toBe(fetched);
    expect(new Headers(seen[0]!.headers).get('Authorization')).toBe(auth);
  });

  it('a failed direct download reads "Download failed: <status> <status text>"', async () => {
    stubFetch(text(404, 'missing', 'Not Found'));
    await expect(downloadUrl('/share/s1/blob')).rejects.toMatchObject({
      status: 404,
      message: 'Download failed: 404 Not Found',
    });
  });
});

describe('public share reads', () => {
  it('go to the origin without "/api" and without a token', async () => {
    const { seen } = stubFetch(json(200, { name: 'n' }), json(200, { download_url: '/share/s 1/attachments/a1/raw' }));
    await attachmentsApi.getPublicShare('s 1');
    await attachmentsApi.getPublicShareAttachmentDownload('s 1', 'a1');
    expect(seen.map((r) => r.url)).toEqual([
      'https://svc.example.org/share/s%201',
      'https://svc.example.org/share/s%201/attachments/a1/download',
    ]);
    expect(seen.every((r) => !new Headers(r.headers).has('Authorization'))).toBe(true);
  });

  it.each([
    [json(410, { error: 'This share has expired', code: 'expired' }, 'Gone'), 'This share has expired'],
    [text(500, 'oops', 'Internal Server Error'), 'Failed to load shared vault: 500 Internal Server Error'],
  ])('failure %#', async (reply, message) => {
    stubFetch(reply);
    await expect(attachmentsApi.getPublicShare('s1')).rejects.toMatchObject({ name: 'ApiError', message });
  });
});
