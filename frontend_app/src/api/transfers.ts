import { ApiError, statusLine } from './ApiError';
import { serverOrigin } from './origin';
import { apiClient, bytesBody } from './request';

/**
 * Sends bytes to an upload address the service handed out: an API path goes
 * through the client (token, renewal); anything else is an object store and
 * gets exactly the given headers and no token. Answers the stored version id.
 */
export async function uploadPresigned(
  address: string,
  bytes: Uint8Array,
  headers: Record<string, string> = {},
): Promise<string | null> {
  if (address.startsWith('/')) {
    const contentType = headers['Content-Type'] ?? headers['content-type'] ?? 'application/octet-stream';
    const answer = await apiClient.postBytes<{ version_id?: unknown } | undefined>(
      address,
      bytes,
      contentType,
      headers,
    );
    return typeof answer?.version_id === 'string' ? answer.version_id : null;
  }
  const res = await fetch(address, { method: 'PUT', headers, body: bytesBody(bytes) });
  if (!res.ok) throw new ApiError(res.status, `Upload failed: ${statusLine(res)}`);
  return res.headers.get('x-amz-version-id');
}

/** Reads bytes from a download address; only API paths carry the token. */
export async function downloadUrl(address: string): Promise<Uint8Array> {
  if (address.startsWith('/api/')) return apiClient.getBytes(address);
  const target = address.startsWith('/share/') ? serverOrigin() + address : address;
  const res = await fetch(target);
  if (!res.ok) throw new ApiError(res.status, `Download failed: ${statusLine(res)}`);
  return new Uint8Array(await res.arrayBuffer());
}
