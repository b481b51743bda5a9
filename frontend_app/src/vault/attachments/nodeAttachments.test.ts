import { describe, expect, it } from 'vitest';
import type { MapNode, NodeAttachment } from '../../map';
import { appendAttachmentLines, knownAttachments, nodeAttachmentsOf, withAttachedFiles } from './nodeAttachments';

const file = (id: string, at: string, extra: Partial<NodeAttachment> = {}): NodeAttachment => ({
  attachment_id: id,
  name: `${id}.bin`,
  content_type: 'application/octet-stream',
  size_bytes: 1,
  uploaded_at: at,
  ...extra,
});

describe('nodeAttachmentsOf', () => {
  it.each<[string, NodeAttachment[] | undefined, NodeAttachment[] | undefined, [string, string][]]>([
    ['neither', undefined, [], []],
    [
      'only the node’s own, order kept',
      [file('b', '1'), file('a', '2')],
      undefined,
      [
        ['b', 'b.bin'],
        ['a', 'a.bin'],
      ],
    ],
    [
      'only the service’s, order kept',
      [],
      [file('a', '1'), file('b', '2')],
      [
        ['a', 'a.bin'],
        ['b', 'b.bin'],
      ],
    ],
    [
      'both: union by id, node fields win, newest first',
      [file('x', '2026-01-01', { name: 'mine.txt' }), file('y', '2026-03-01')],
      [file('x', '2026-01-01', { name: 'theirs.txt' }), file('z', '2026-02-01')],
      [
        ['y', 'y.bin'],
        ['z', 'z.bin'],
        ['x', 'mine.txt'],
      ],
    ],
  ])('%s', (_name, own, external, expected) => {
    expect(nodeAttachmentsOf(own, external).map((a) => [a.attachment_id, a.name])).toEqual(expected);
  });

  it('keeps the service’s preview fields under the node’s own entry', () => {
    const [merged] = nodeAttachmentsOf(
      [file('x', '1')],
      [file('x', '1', { preview_attachment_id: 'xp', preview_kind: 'card' })],
    );
    expect(merged).toMatchObject({ attachment_id: 'x', preview_attachment_id: 'xp', preview_kind: 'card' });
  });
});

describe('knownAttachments', () => {
  it('joins every node’s own entries with the service’s merged over them', () => {
    const root: MapNode = {
      id: 'root',
      text: 'r',
      attachments: [file('r1', '1')],
      children: [{ id: 'n', text: 'n', attachments: [file('n1', '1', { name: 'own.txt' })], children: [] }],
    };
    const known = knownAttachments(root, {
      n: [file('n1', '1', { preview_attachment_id: 'p' })],
      gone: [file('g', '1')],
    });
    expect([...known.keys()]).toEqual(['r1', 'n1', 'g']);
    expect(known.get('n1')).toMatchObject({ name: 'n1.bin', preview_attachment_id: 'p' });
  });
});

describe('appendAttachmentLines', () => {
  const f = (id: string, name: string) => ({ attachment_id: id, name });
  it.each<[string, string, { attachment_id: string; name: string }[], string]>([
    ['to empty text', '', [f('a1', 'report.pdf')], '[Attachment: report.pdf](attachment://a1)'],
    [
      'after the text',
      'Plan',
      [f('a1', 'r.pdf'), f('a2', 's.png')],
      'Plan\n[Attachment: r.pdf](attachment://a1)\n[Attachment: s.png](attachment://a2)',
    ],
    [
      'an id already named is not repeated',
      'Plan\n [Attachment: old.pdf](attachment://a1) ',
      [f('a1', 'r.pdf')],
      'Plan\n [Attachment: old.pdf](attachment://a1) ',
    ],
    [
      'empty lines of the old text are dropped',
      'a\n\n  \nb',
      [f('x', 'x.txt')],
      'a\nb\n[Attachment: x.txt](attachment://x)',
    ],
    [
      'the same file twice gets two lines (ids differ)',
      'T',
      [f('a1', 'r.pdf'), f('a2', 'r.pdf')],
      'T\n[Attachment: r.pdf](attachment://a1)\n[Attachment: r.pdf](attachment://a2)',
    ],
    ['nothing to add', 'T\n\nU', [], 'T\nU'],
  ])('%s', (_name, text, files, expected) => {
    expect(appendAttachmentLines(text, files)).toBe(expected);
  });
});

describe('withAttachedFiles', () => {
  it('appends the files and their lines to the node of a new tree, leaving the old one as it was', () => {
    const root: MapNode = {
      id: 'root',
      text: 'r',
      children: [{ id: 'n', text: 'Plan\n', attachments: [file('old', '1')], children: [] }],
    };
    const next = withAttachedFiles(root, 'n', [file('a1', '2', { name: 'report.pdf' })]);
    expect(next?.children[0]).toMatchObject({
      text: 'Plan\n[Attachment: report.pdf](attachment://a1)',
      attachments: [{ attachment_id: 'old' }, { attachment_id: 'a1' }],
    });
    expect(root.children[0]?.attachments).toHaveLength(1);
    expect(withAttachedFiles(root, 'gone', [file('a1', '2')])).toBeNull();
    expect(withAttachedFiles(root, 'n', [])).toBeNull();
  });
});
