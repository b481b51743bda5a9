import { describe, expect, it, vi } from 'vitest';
import type { MapNode, NodeAttachment } from './document';
import { MapEditorSession } from './MapEditorSession';
import { duplicateNode, runCommand } from './commands';
import { copyNodeAttachments } from './copyNodeAttachments';
import { deepFreeze, node } from './test/fixtures';
import { findNode } from './treeQueries';
import { deleteNode } from './treeEdits';

function open(root: MapNode, view: object = {}): MapEditorSession {
  return new MapEditorSession({ version: 'tree', root, view_state: view });
}
const at = (s: MapEditorSession, id: string) => findNode(s.tree, id)?.node;

describe('editor commands', () => {
  it('adds a child on a hidden side, shows the side again and selects the new node for editing', () => {
    const s = open(node('root', {}, [node('a')]));
    s.hiddenSides = { left: true, right: false };
    const outcome = runCommand(s, 'addChild', 'root', 'left');
    expect(outcome?.revealSide).toBe('left');
    expect(outcome?.startEditing).toBe(outcome?.select);
    expect(s.hiddenSides.left).toBe(false);
    expect(s.selectedId).toBe(outcome?.select);
    expect(at(s, s.selectedId)?.side).toBe('left');
    expect(s.changed).toBe(true);
  });

  it('deletes the selection, empties the multi-selection and selects the last parent', () => {
    const s = open(node('root', {}, [node('a', {}, [node('a1')]), node('b', {}, [node('b1')])]));
    s.multiSelection = new Set(['a1', 'root']);
    s.selectedId = 'b1';
    runCommand(s, 'deleteSelection');
    expect(s.tree.children.map((c) => c.children.length)).toEqual([0, 0]);
    expect(s.selectedId).toBe('b');
    expect(s.multiSelection.size).toBe(0);
  });

  it.each([
    ['toggleCheckbox', { checked: null }, { checked: false }],
    ['toggleCheckbox', { checked: false }, { checked: true }],
    ['toggleCheckbox', { checked: true }, { checked: false }],
    ['cycleProgress', { progress: null }, { progress: 0 }],
    ['cycleProgress', { progress: 100 }, { progress: null }],
    ['toggleIcon', { icons: ['Star', 'Flag'] }, { icons: [] }],
  ] as const)('%s on %j gives %j', (command, before, after) => {
    const s = open(node('root', {}, [node('a', before as Partial<MapNode>)]));
    const args = (command === 'toggleIcon' ? ['a', null] : ['a']) as ['a'];
    runCommand(s, command as 'toggleCheckbox', ...args);
    expect(at(s, 'a')).toMatchObject(after);
  });

  it('applies selection commands to the multi-selection and the selected node', () => {
    const s = open(node('root', {}, [node('a'), node('b', {}, [node('b1')]), node('c')]));
    s.multiSelection = new Set(['a', 'b']);
    s.selectedId = 'c';
    runCommand(s, 'setColorSelection', '#123456');
    expect(['a', 'b', 'c', 'b1'].map((id) => at(s, id)?.color ?? null)).toEqual([
      '#123456',
      '#123456',
      '#123456',
      null,
    ]);
    runCommand(s, 'toggleCollapseSelection');
    expect(['a', 'b', 'c'].map((id) => Boolean(at(s, id)?.collapsed))).toEqual([false, true, false]);
  });

  it.each([
    ['toggle collapse of a leaf', 'toggleCollapse', ['a']],
    ['remove a web link from a node without links', 'removeWebLink', ['a', 0]],
    ['remove a web link past the end', 'removeWebLink', ['b', 3]],
    ['reparent onto its own descendant', 'reparent', ['b', 'b1']],
    ['an edit of a missing node', 'setColor', ['gone', '#fff']],
  ])('%s changes nothing', (_name, command, args) => {
    const s = open(
      node('root', {}, [node('a', { urls: undefined }), node('b', { urls: [{ url: 'x', label: '' }] }, [node('b1')])]),
    );
    delete at(s, 'a')!.urls;
    const before = s.tree;
    expect(runCommand(s, command as 'setColor', ...(args as ['a', string]))).toBeNull();
    expect(s.tree).toBe(before);
    expect(s.history.canUndo()).toBe(false);
  });

  it('sets and clears a vault link', () => {
    const s = open(node('root', {}, [node('a')]));
    runCommand(s, 'setVaultLink', 'a', { id: 'v1', title: 'Plans' });
    expect(at(s, 'a')?.link).toEqual({ type: 'vault', id: 'v1', label: 'Plans' });
    runCommand(s, 'setVaultLink', 'a', null);
    expect(at(s, 'a')?.link).toBeNull();
  });

  it('reparents and selects the moved node', () => {
    const s = open(node('root', {}, [node('a'), node('b')]));
    runCommand(s, 'reparent', 'b', 'a');
    expect(s.selectedId).toBe('b');
    expect(findNode(s.tree, 'b')?.parent?.id).toBe('a');
  });

  it('builds the document with the view rounded and the tree copied', () => {
    const s = open(node('root', {}, [node('a')]), { selected_node_id: 'a' });
    s.panX = 10.6;
    s.panY = -3.4;
    s.zoom = 1.23456;
    const doc = s.buildMapDocument();
    expect(doc.view_state).toEqual({
      pan_x: 11,
      pan_y: -3,
      zoom: 1.235,
      focus_mode: false,
      focus_anchor_id: null,
      selected_node_id: 'a',
    });
    expect(doc.root).not.toBe(s.tree);
    expect(Object.keys(doc)).toEqual(['version', 'root', 'view_state', 'image_sizes']);
  });
});

const file = (id: string): NodeAttachment => ({
  attachment_id: id,
  name: `${id}.pdf`,
  content_type: 'application/pdf',
  size_bytes: 10,
});

describe('copying files with a copied branch', () => {
  it('renames local files, copies stored ones, drops failures and reports them', async () => {
    const branch = deepFreeze(
      node('p', { attachments: [file('local-1'), file('ok'), file('bad')] }, [
        node('q', {
          attachments: [file('bad2'), file('pic')],
          image: { thumb: 'data:image/webp;base64,AA', w: 64, h: 64, attachment_id: 'pic' },
        }),
        node('r', { image: { thumb: 'data:image/webp;base64,AA', w: 1, h: 1, attachment_id: 'keep' } }),
      ]),
    );
    const copyAttachment = vi.fn(async (a: NodeAttachment, nodeId: string) => {
      if (a.attachment_id.startsWith('bad')) return null;
      return { ...a, attachment_id: `${a.attachment_id}-for-${nodeId}` };
    });
    const notify = vi.fn();
    const busy: boolean[] = [];
    const { subtree, failed } = await copyNodeAttachments(branch, 'the duplicate', {
      copyAttachment,
      notify,
      setBusy: (b) => busy.push(b),
      randomUUID: () => 'uuid',
    });
    expect(failed).toBe(2);
    expect(notify).toHaveBeenCalledWith('2 files could not be copied to the duplicate');
    expect(subtree.attachments?.map((a) => a.attachment_id)).toEqual(['local-uuid', 'ok-for-p']);
    const q = subtree.children[0]!;
    expect(q.attachments?.map((a) => a.attachment_id)).toEqual(['pic-for-q']);
    expect(q.image?.attachment_id).toBe('pic-for-q');
    expect(subtree.children[1]?.image?.attachment_id).toBe('keep');
    expect(branch.attachments).toHaveLength(3);
    expect(busy).toEqual([true, false]);
    expect(copyAttachment).not.toHaveBeenCalledWith(expect.objectContaining({ attachment_id: 'local-1' }), 'p');
  });

  it('clears a picture whose file could not be copied, and counts one file in the singular', async () => {
    const notify = vi.fn();
    const { subtree } = await copyNodeAttachments(
      node('p', {
        attachments: [file('pic')],
        image: { thumb: 'data:image/webp;base64,AA', w: 1, h: 1, attachment_id: 'pic' },
      }),
      'the pasted copy',
      {
        copyAttachment: async () => {
          throw new Error('offline');
        },
        notify,
      },
    );
    expect(subtree.image?.attachment_id).toBeNull();
    expect(notify).toHaveBeenCalledWith('1 file could not be copied to the pasted copy');
  });

  it('duplicates after the original in the tree as it is when the copies finish', async () => {
    const s = open(node('root', {}, [node('a', { attachments: [file('f')] }, [node('a1')]), node('b')]));
    let release: () => void = () => {};
    const gate = new Promise<void>((r) => (release = r));
    const pending = duplicateNode(s, 'a', {
      copyAttachment: async (att, nodeId) => {
        await gate;
        return { ...att, attachment_id: `copy-${nodeId}` };
      },
    });
    runCommand(s, 'setColor', 'b', '#00ff00'); // an edit made while copying survives
    release();
    const copyId = await pending;
    expect(s.tree.children.map((c) => c.id)).toEqual(['a', copyId, 'b']);
    expect(at(s, 'b')?.color).toBe('#00ff00');
    expect(s.selectedId).toBe(copyId);
    expect(at(s, copyId!)?.children[0]?.id).not.toBe('a1');
  });

  it('does not duplicate the root, nor a node deleted while its files were copied', async () => {
    const s = open(node('root', {}, [node('a', { attachments: [file('f')] })]));
    expect(await duplicateNode(s, 'root', { copyAttachment: async () => null })).toBeNull();
    const pending = duplicateNode(s, 'a', {
      copyAttachment: async (att) => {
        s.apply({ tree: deleteNode(s.tree, 'a')!.tree });
        return att;
      },
    });
    expect(await pending).toBeNull();
    expect(s.tree.children).toEqual([]);
  });
});

describe('finding a node of the current tree', () => {
  it('answers shown nodes, nodes inside a folded branch, the node as it stands after an edit, and none for a stranger', () => {
    const s = open(node('root', {}, [node('a', { collapsed: true }, [node('a1')]), node('b')]));
    expect(s.nodeById('b')).toBe(at(s, 'b'));
    expect(s.nodeById('a1')).toBe(at(s, 'a1'));
    runCommand(s, 'setColor', 'b', '#ef4444');
    expect(s.nodeById('b')?.color).toBe('#ef4444');
    runCommand(s, 'toggleCollapse', 'a');
    expect(s.nodeById('a1')).toBe(at(s, 'a1'));
    runCommand(s, 'delete', 'b');
    expect(s.nodeById('b')).toBeNull();
    expect(s.nodeById('nobody')).toBeNull();
  });
});
