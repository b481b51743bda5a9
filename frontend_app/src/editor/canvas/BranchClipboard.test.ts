import { describe, expect, it, vi } from 'vitest';
import { MapEditorSession, allNodes, findNode, type MapNode, type NodeAttachment } from '../../map';
import { BranchClipboard } from './BranchClipboard';
import { node } from './test/fixtures';

const file = (id: string): NodeAttachment => ({
  attachment_id: id,
  name: `${id}.pdf`,
  content_type: 'application/pdf',
  size_bytes: 3,
});

function setup(root: MapNode = fixture()) {
  const session = new MapEditorSession({ root });
  const toasts: string[] = [];
  const written: string[] = [];
  const copyAttachment = vi.fn(async (att: NodeAttachment, nodeId: string) => ({
    ...att,
    attachment_id: `${att.attachment_id}@${nodeId}`,
  }));
  const clipboard = new BranchClipboard({
    currentTree: () => session.tree,
    commit: (o) => session.apply(o),
    toast: (t) => toasts.push(t),
    writeText: async (t) => void written.push(t),
    attachments: { copyAttachment, randomUUID: () => 'uuid' },
  });
  return { session, clipboard, toasts, written, copyAttachment };
}

function fixture(): MapNode {
  return node('root', { text: 'Central Topic' }, [
    node('plan', { text: 'Planning', attachments: [file('f1')] }, [
      node('budget', { text: 'Budget', customX: 5, customY: 6 }),
    ]),
    node('ideas', { text: 'Ideas' }),
  ]);
}

const idsOf = (tree: MapNode) => allNodes(tree).map((n) => n.id);

describe('copying and cutting branches', () => {
  it('copies the top-level branches with their outline, and toasts the text', async () => {
    const { clipboard, toasts, written } = setup();
    const record = clipboard.copyBranches(['budget', 'plan'], false)!;
    expect(record.nodes.map((n) => n.id)).toEqual(['plan']);
    expect(record.outline).toBe('Planning\n\tBudget');
    expect(toasts).toEqual(['Copied "Planning"']);
    await Promise.resolve();
    expect(written).toEqual(['Planning\n\tBudget']);
    expect(record.onSystemClipboard).toBe(true);
  });

  it('copying the root copies the whole map as one branch', () => {
    const { clipboard } = setup();
    const record = clipboard.copyBranches(['root'], false)!;
    expect(record.nodes).toHaveLength(1);
    expect(record.outline.split('\n')).toHaveLength(4);
  });

  it('refuses to cut only the root, and changes nothing', () => {
    const { clipboard, session, toasts } = setup();
    expect(clipboard.copyBranches(['root'], true)).toBeNull();
    expect(toasts).toEqual(['The central node cannot be cut']);
    expect(session.history.canUndo()).toBe(false);
    expect(clipboard.hasContent).toBe(false);
  });

  it('a cut removes the branches, selects the parent and empties the multi-selection', () => {
    const { clipboard, session, toasts } = setup();
    session.multiSelection = new Set(['plan', 'ideas']);
    clipboard.copyBranches(['plan', 'ideas'], true);
    expect(idsOf(session.tree)).toEqual(['root']);
    expect(session.selectedId).toBe('root');
    expect(session.multiSelection.size).toBe(0);
    expect(toasts).toEqual(['Cut 2 branches']);
  });

  it('a failing system clipboard is ignored', async () => {
    const session = new MapEditorSession({ root: fixture() });
    const clipboard = new BranchClipboard({
      currentTree: () => session.tree,
      commit: (o) => session.apply(o),
      toast: () => undefined,
      writeText: () => Promise.reject(new Error('denied')),
      attachments: { copyAttachment: async () => null },
    });
    const record = clipboard.copyBranches(['ideas'], false)!;
    await new Promise((r) => setTimeout(r, 0));
    expect(record.onSystemClipboard).toBe(false);
  });

  it('shortens a long title to 40 characters in the toast', () => {
    const { clipboard, toasts } = setup(node('root', {}, [node('long', { text: 'x'.repeat(50) })]));
    clipboard.copyBranches(['long'], false);
    expect(toasts[0]).toBe(`Copied "${'x'.repeat(40)}"`);
  });
});

describe('pasting branches', () => {
  it('a cut pasted twice moves the branch back with its ids and files once, then pastes clones', async () => {
    const { clipboard, session, copyAttachment } = setup();
    clipboard.copyBranches(['plan'], true);
    const first = await clipboard.pasteBranches('ideas');
    expect(first).toBe('plan');
    const moved = findNode(session.tree, 'plan')!;
    expect(moved.parent!.id).toBe('ideas');
    expect(moved.node.attachments).toEqual([file('f1')]);
    expect(copyAttachment).not.toHaveBeenCalled();
    expect(clipboard.record!.cut).toBe(false);

    const second = await clipboard.pasteBranches('ideas');
    expect(second).not.toBe('plan');
    const clone = findNode(session.tree, second!)!;
    expect(clone.node.text).toBe('Planning');
    expect(clone.node.attachments!.map((a) => a.attachment_id)).toEqual([`f1@${second}`]);
    const ids = idsOf(session.tree);
    expect(new Set(ids).size).toBe(ids.length);
    expect(session.selectedId).toBe(second);
  });

  it('a cut whose branch is still in the tree (undone) pastes clones', async () => {
    const { clipboard, session } = setup();
    clipboard.copyBranches(['ideas'], true);
    session.undo();
    const pasted = await clipboard.pasteBranches('root');
    expect(pasted).not.toBe('ideas');
    expect(findNode(session.tree, 'ideas')).not.toBeNull();
  });

  it('pastes under the root when the target has gone, keeping inner manual positions only', async () => {
    const { clipboard, session } = setup();
    clipboard.copyBranches(['plan'], false);
    session.multiSelection = new Set(['ideas']);
    const pasted = await clipboard.pasteBranches('no-such-node');
    const found = findNode(session.tree, pasted!)!;
    expect(found.parent!.id).toBe('root');
    expect(found.node.customX).toBeUndefined();
    expect(found.node.children[0]!.customX).toBe(5);
    expect(session.multiSelection.size).toBe(0);
  });

  it('inserts into the tree as it is once the file copies are done', async () => {
    const { clipboard, session } = setup();
    clipboard.copyBranches(['plan'], false);
    const pending = clipboard.pasteBranches('ideas');
    session.apply({ tree: { ...session.tree, text: 'Renamed meanwhile' } });
    await pending;
    expect(session.tree.text).toBe('Renamed meanwhile');
    expect(findNode(session.tree, 'ideas')!.node.children).toHaveLength(1);
  });

  it('does nothing without a clipboard', async () => {
    const { clipboard, session } = setup();
    expect(await clipboard.pasteBranches('root')).toBeNull();
    expect(session.history.canUndo()).toBe(false);
  });
});
