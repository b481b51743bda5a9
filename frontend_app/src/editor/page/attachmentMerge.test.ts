import { describe, expect, it } from 'vitest';
import type { AttachmentRecord } from '../../api';
import type { MapNode, NodeAttachment } from '../../map';
import { mergeDocumentAttachments, mergeTreeAttachments, nodeAttachmentRefs, nodeChoices } from './attachmentMerge';

const record = (
  id: string,
  fields: Partial<AttachmentRecord> = {},
  meta: Record<string, unknown> = {},
): AttachmentRecord => ({
  id,
  node_id: 'n1',
  name: `${id}.pdf`,
  content_type: 'application/pdf',
  size_bytes: 100,
  uploaded_at: '2026-01-01T00:00:00Z',
  status: 'available',
  encryption_meta: { duskfold_role: 'primary', ...meta },
  ...fields,
});

const n = (id: string, fields: Partial<MapNode> = {}, children: MapNode[] = []): MapNode => ({
  id,
  text: id,
  children,
  ...fields,
});

describe('nodeAttachmentRefs', () => {
  const records = [
    record('old', { uploaded_at: '2026-01-01T00:00:00Z' }),
    record('new', { uploaded_at: '2026-02-01T00:00:00Z' }),
    record(
      'new-pv',
      { name: 'new.pdf.preview', content_type: 'image/svg+xml' },
      {
        duskfold_role: 'preview',
        preview_of_attachment_id: 'new',
        preview_kind: 'card',
      },
    ),
    record('lobby', { node_id: null }, { duskfold_role: 'vault_preview', preview_theme: 'dark' }),
    record('on-root', { node_id: null, encryption_meta: null }),
    record('odd-kind', { node_id: 'n2' }, {}),
    record(
      'odd-pv',
      { node_id: 'n2' },
      { duskfold_role: 'preview', preview_of_attachment_id: 'odd-kind', preview_kind: 'video' },
    ),
  ];
  const refs = nodeAttachmentRefs(records);

  it('leaves previews and lobby pictures out and files missing a node under the root', () => {
    expect(Object.keys(refs).sort()).toEqual(['n1', 'n2', 'root']);
    expect(refs.root!.map((r) => r.attachment_id)).toEqual(['on-root']);
  });

  it('joins each file with its preview, newest first', () => {
    expect(refs.n1).toEqual([
      {
        attachment_id: 'new',
        preview_attachment_id: 'new-pv',
        name: 'new.pdf',
        content_type: 'application/pdf',
        size_bytes: 100,
        preview_content_type: 'image/svg+xml',
        preview_kind: 'card',
        uploaded_at: '2026-02-01T00:00:00Z',
      },
      expect.objectContaining({ attachment_id: 'old', preview_attachment_id: null, preview_content_type: null }),
    ]);
    expect(refs.n1![1]).not.toHaveProperty('preview_kind');
  });

  it('keeps only the known preview kinds', () => {
    expect(refs.n2![0]!.preview_attachment_id).toBe('odd-pv');
    expect(refs.n2![0]!).not.toHaveProperty('preview_kind');
  });
});

describe('mergeTreeAttachments', () => {
  const ref = (id: string, uploaded: string, fields: Partial<NodeAttachment> = {}): NodeAttachment => ({
    attachment_id: id,
    preview_attachment_id: null,
    name: `${id}.txt`,
    content_type: 'text/plain',
    size_bytes: 5,
    preview_content_type: null,
    uploaded_at: uploaded,
    ...fields,
  });

  it('gives a node the service reference it lacks and keeps untouched branches as they were', () => {
    const untouched = n('b', {}, [n('b1')]);
    const root = n('root', {}, [n('a'), untouched]);
    const merged = mergeTreeAttachments(root, { a: [ref('x', '2026-01-01')] });
    expect(merged).not.toBe(root);
    expect(merged.children[0]!.attachments).toEqual([ref('x', '2026-01-01')]);
    expect(merged.children[1]).toBe(untouched);
    expect(root.children[0]!.attachments).toBeUndefined();
  });

  it('answers the very same tree when every list is unchanged', () => {
    const root = n('root', {}, [n('a', { attachments: [ref('y', '2026-02-01'), ref('x', '2026-01-01')] }), n('c')]);
    const refs = { a: [ref('y', '2026-02-01'), ref('x', '2026-01-01')] };
    expect(mergeTreeAttachments(root, refs)).toBe(root);
    const doc = { version: 'tree' as const, root };
    expect(mergeDocumentAttachments(doc, refs)).toBe(doc);
    expect(mergeDocumentAttachments(doc, {})).toBe(doc);
  });

  it("lets the node's own fields win over the service's and sorts newest first", () => {
    const root = n('root', { attachments: [ref('x', '2026-01-01', { name: 'renamed.txt' })] });
    const merged = mergeTreeAttachments(root, {
      root: [ref('z', '2026-03-01'), ref('x', '2026-01-01', { preview_attachment_id: 'xp', preview_kind: 'image' })],
    });
    expect(merged.attachments?.map((a) => [a.attachment_id, a.name, a.preview_attachment_id])).toEqual([
      ['z', 'z.txt', null],
      ['x', 'renamed.txt', null],
    ]);
    // The node's own null preview id is kept over the service's; its missing kind is filled in.
    expect(merged.attachments?.[1]?.preview_kind).toBe('image');
  });

  it('notices a change in any one field', () => {
    const root = n('root', { attachments: [ref('x', '2026-01-01')] });
    expect(mergeTreeAttachments(root, { root: [ref('x', '2026-01-01', { preview_kind: 'card' })] })).not.toBe(root);
  });
});

describe('nodeChoices', () => {
  it('lists every node but the root, untitled ones by the fallback', () => {
    const root = n('root', {}, [n('a', { text: '  Alpha ' }, [n('a1', { text: '   ' })]), n('b')]);
    expect(nodeChoices(root, 'Untitled node')).toEqual([
      { id: 'a', label: 'Alpha' },
      { id: 'a1', label: 'Untitled node' },
      { id: 'b', label: 'b' },
    ]);
  });
});
