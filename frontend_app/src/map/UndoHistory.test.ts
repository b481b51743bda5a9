import { describe, expect, it } from 'vitest';
import { MapEditorSession } from './MapEditorSession';
import { runCommand } from './commands';
import { node } from './test/fixtures';
import { UndoHistory } from './UndoHistory';

const version = (n: number) => node('root', { text: `v${n}` });

describe('undo history', () => {
  it('keeps 50 snapshots, so 49 steps can be undone, the oldest falling away first', () => {
    const history = new UndoHistory(version(0));
    for (let i = 1; i <= 60; i += 1) history.push(version(i));
    expect(history.entries).toHaveLength(50);
    let steps = 0;
    let last = null;
    while (history.canUndo()) {
      last = history.undo();
      steps += 1;
    }
    expect(steps).toBe(49);
    expect(last?.text).toBe('v11');
    expect(history.undo()).toBeNull();
  });

  it('drops every redo step on a commit after an undo', () => {
    const history = new UndoHistory(version(0));
    history.push(version(1));
    history.push(version(2));
    history.undo();
    history.undo();
    expect(history.canRedo()).toBe(true);
    history.push(version(3));
    expect(history.canRedo()).toBe(false);
    expect(history.entries.map((e) => e.text)).toEqual(['v0', 'v3']);
    expect(history.undo()?.text).toBe('v0');
  });

  it('keeps the committed trees, sharing every branch an edit did not touch', () => {
    const session = new MapEditorSession({
      version: 'tree',
      root: node('root', {}, [node('a', {}, [node('a1')]), node('b', {}, [node('b1')])]),
      view_state: {},
    });
    const before = session.tree;
    runCommand(session, 'setColor', 'b1', '#ff0000');
    const after = session.tree;
    expect(after).not.toBe(before);
    expect(after.children[0]).toBe(before.children[0]);
    expect(after.children[1]).not.toBe(before.children[1]);
    expect(before.children[1]?.children[0]?.color ?? null).toBeNull();
    expect(session.history.entries).toEqual([before, after]);
    session.undo();
    expect(session.tree).toBe(before);
  });
});

describe('undo in the editor session', () => {
  const open = () =>
    new MapEditorSession({ version: 'tree', root: node('root', {}, [node('a'), node('b')]), view_state: {} });

  it('makes no undo entry and no change mark for an edit that changes nothing', () => {
    const session = open();
    expect(runCommand(session, 'moveUp', 'a')).toBeNull();
    expect(runCommand(session, 'moveDown', 'b')).toBeNull();
    expect(runCommand(session, 'deleteSelection')).toBeNull(); // only the root is selected
    expect(session.history.canUndo()).toBe(false);
    expect(session.changed).toBe(false);
  });

  it('undoes and redoes the tree only, marking the document changed', () => {
    const session = open();
    session.selectedId = 'b';
    runCommand(session, 'setColor', 'a', '#ff0000');
    session.markSaved();
    session.panX = 42;
    expect(session.undo()).toBe(true);
    expect(session.tree.children[0]?.color ?? null).toBeNull();
    expect(session.changed).toBe(true);
    expect(session.selectedId).toBe('b');
    expect(session.panX).toBe(42);
    expect(session.redo()).toBe(true);
    expect(session.tree.children[0]?.color).toBe('#ff0000');
    expect(session.redo()).toBe(false);
  });

  it('counts the changes a save has to store, and no others', () => {
    const session = open();
    const steps: [string, () => unknown][] = [
      ['select', () => session.select('a')],
      ['view', () => session.setView(5, 5, 1.5)],
      ['hide a side', () => session.toggleRootSide('left')],
      ['commit', () => runCommand(session, 'setColor', 'a', '#ff0000')],
      ['undo', () => session.undo()],
      ['redo', () => session.redo()],
      ['picture sizes', () => session.setImageSizes({ S: 10, M: 20, L: 30 })],
    ];
    const counted = steps.map(([name, step]) => {
      const before = session.documentRevision;
      step();
      return `${name}: ${session.documentRevision - before}`;
    });
    expect(counted).toEqual([
      'select: 0',
      'view: 0',
      'hide a side: 0',
      'commit: 1',
      'undo: 1',
      'redo: 1',
      'picture sizes: 1',
    ]);
  });

  it('selects the root when undo removes the selected node', () => {
    const session = open();
    const outcome = runCommand(session, 'addChild', 'a');
    expect(session.selectedId).toBe(outcome?.select);
    session.undo();
    expect(session.selectedId).toBe('root');
  });
});

describe('session listeners', () => {
  it('are told of every tree change and of nothing else', () => {
    const session = new MapEditorSession({ root: node('root', {}, [node('a')]) });
    const seen: string[] = [];
    session.subscribe((s) => seen.push(s.tree.children[0]?.text ?? ''));
    runCommand(session, 'moveUp', 'a'); // no change
    runCommand(session, 'setTags', 'a', ['x']);
    session.markSaved();
    session.undo();
    session.redo();
    expect(seen).toHaveLength(3);
  });
});
