import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { attachmentsApi } from './attachmentsApi';
import { noContent, stubFetch } from './testing/stubFetch';
import { fakeSession } from './testing/fakeSession';

beforeEach(() => {
  fakeSession({ accessToken: 'tok', refreshToken: 'r' });
});

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('updateAttachmentNode', () => {
  // The service leaves a file where it is when the key is missing, so the root must be said.
  it.each<[string, string | null, string]>([
    ['to a node', 'n-7', '{"node_id":"n-7"}'],
    ['to the vault root', null, '{"node_id":null}'],
  ])('moves a file %s', async (_name, nodeId, body) => {
    const { seen } = stubFetch(noContent());
    await attachmentsApi.updateAttachmentNode('v 1', 'a/2', nodeId);
    expect(seen[0]).toMatchObject({
      url: '/api/mindmaps/v%201/attachments/a%2F2',
      method: 'PATCH',
      body,
    });
  });
});
