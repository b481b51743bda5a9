import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../map';
import { remapAttachmentIds } from './remapAttachments';

const leaf = (fields: Partial<MapNode>): MapNode => ({ id: 'n', text: '', children: [], ...fields }) as MapNode;

describe('moving an imported map to its new file ids', () => {
  const ids = new Map([
    ['old-a', 'new-a'],
    ['old-p', 'new-p'],
  ]);

  it.each([
    [
      'a node file and its preview',
      leaf({
        attachments: [
          { attachment_id: 'old-a', preview_attachment_id: 'old-p', name: 'a', content_type: 't', size_bytes: 1 },
        ],
      }),
      (n: MapNode) =>
        expect(n.attachments?.[0]).toMatchObject({ attachment_id: 'new-a', preview_attachment_id: 'new-p' }),
    ],
    [
      'a preview that did not come along',
      leaf({
        attachments: [
          { attachment_id: 'old-a', preview_attachment_id: 'gone', name: 'a', content_type: 't', size_bytes: 1 },
        ],
      }),
      (n: MapNode) => expect(n.attachments?.[0]).not.toHaveProperty('preview_attachment_id'),
    ],
    [
      'a picture',
      leaf({ image: { thumb: 'data:image/webp;base64,AA', w: 1, h: 1, attachment_id: 'old-a' } }),
      (n: MapNode) => expect(n.image?.attachment_id).toBe('new-a'),
    ],
    [
      'a picture whose file is missing',
      leaf({ image: { thumb: 'data:image/webp;base64,AA', w: 1, h: 1, attachment_id: 'gone' } }),
      (n: MapNode) => expect(n.image?.attachment_id).toBeNull(),
    ],
    [
      'attachment lines in the text',
      leaf({ text: 'See\n[Attachment: a](attachment://old-a)\n[Attachment: b](attachment://other)' }),
      (n: MapNode) =>
        expect(n.text).toBe('See\n[Attachment: a](attachment://new-a)\n[Attachment: b](attachment://other)'),
    ],
  ])('%s', (_what, node, check) => {
    const root = leaf({ id: 'root', children: [node] });
    const before = JSON.stringify(root);
    check(remapAttachmentIds(root, ids).children[0] as MapNode);
    expect(JSON.stringify(root)).toBe(before);
  });
});
