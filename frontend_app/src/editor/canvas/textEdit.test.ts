import { describe, expect, it } from 'vitest';
import { MapEditorSession, commandContext, editorCommands, findNode } from '../../map';
import { beginEditing, cancelTextEdit, commitTextEdit } from './textEdit';
import { node, smallTree } from './test/fixtures';

const open = () => new MapEditorSession({ root: smallTree() });

describe('committing an in-place edit', () => {
  it('stores the trimmed text', () => {
    const s = open();
    s.apply(commitTextEdit(s.tree, { nodeId: 'a1', text: '  Renamed \n' }));
    expect(findNode(s.tree, 'a1')!.node.text).toBe('Renamed');
  });

  it('deletes a node whose text was cleared, selects its parent, and undo brings the whole branch back', () => {
    const s = open();
    const before = JSON.stringify(s.tree);
    s.selectedId = 'a';
    const outcome = commitTextEdit(s.tree, { nodeId: 'a', text: '   ' });
    expect(outcome?.select).toBe('root');
    s.apply(outcome);
    expect(findNode(s.tree, 'a')).toBeNull();
    expect(findNode(s.tree, 'a1')).toBeNull();
    expect(s.selectedId).toBe('root');
    expect(s.undo()).toBe(true);
    expect(JSON.stringify(s.tree)).toBe(before);
  });

  it('keeps the root’s old text when it is committed empty', () => {
    const s = open();
    expect(commitTextEdit(s.tree, { nodeId: 'root', text: '' })).toBeNull();
    expect(s.tree.text).toBe('Central Topic');
  });

  it('commits nothing for an unchanged text or a node that has gone', () => {
    const s = open();
    expect(commitTextEdit(s.tree, { nodeId: 'a1', text: 'a1 ' })).toBeNull();
    expect(commitTextEdit(s.tree, { nodeId: 'gone', text: 'x' })).toBeNull();
    expect(s.history.canUndo()).toBe(false);
  });
});

describe('cancelling an in-place edit', () => {
  it('removes a node just added and never named, and selects its parent', () => {
    const s = open();
    const added = s.apply(editorCommands.addChild(commandContext(s), 'c'))!;
    const editing = beginEditing(s.tree, added.startEditing!)!;
    expect(editing.text).toBe('');
    const outcome = cancelTextEdit(s.tree, { ...editing, text: 'typed, then Escape' });
    expect(outcome?.select).toBe('c');
    s.apply(outcome);
    expect(findNode(s.tree, 'c')!.node.children).toEqual([]);
  });

  it('leaves a named node and the root as they were, dropping what was typed', () => {
    const tree = smallTree();
    expect(cancelTextEdit(tree, { nodeId: 'a1', text: '' })).toBeNull();
    expect(cancelTextEdit(node('root', { text: '' }), { nodeId: 'root', text: '' })).toBeNull();
  });
});
