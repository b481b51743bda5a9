import { describe, expect, it } from 'vitest';
import { findNode, MapEditorSession, type MapNode } from '../../map';
import { colourSelection, progressSelection } from './selectionEdits';

const n = (id: string, extra: Partial<MapNode> = {}, children: MapNode[] = []): MapNode => ({
  id,
  text: id,
  children,
  ...extra,
});

function open(selected: string, multi: string[]): MapEditorSession {
  const session = new MapEditorSession({
    root: n('root', {}, [n('a', { color: '#ef4444', progress: 25 }), n('b'), n('c', {}, [n('c1')])]),
  });
  session.select(selected, new Set(multi));
  return session;
}

const values = (session: MapEditorSession, key: 'color' | 'progress') =>
  Object.fromEntries(['root', 'a', 'b', 'c', 'c1'].map((id) => [id, findNode(session.tree, id)?.node[key] ?? null]));

describe('the phone colour row and progress presets', () => {
  it.each([
    // selected, multi-selection, the nodes that get the value
    ['a', [], ['a']],
    ['b', ['a', 'c1'], ['a', 'b', 'c1']],
    ['root', ['b', 'c'], ['root', 'b', 'c']],
    // The selected node is part of the multi-selection already.
    ['c', ['c', 'a'], ['a', 'c']],
  ])('selected %s with %j: the tapped value on %j', (selected, multi, changed) => {
    const colour = open(selected, multi);
    expect(colourSelection(colour, '#10b981')).toBe(true);
    const progress = open(selected, multi);
    expect(progressSelection(progress, 75)).toBe(true);
    const before = open(selected, multi);
    for (const id of ['root', 'a', 'b', 'c', 'c1']) {
      // The tapped value itself, never a step of a cycle; the others keep theirs.
      expect(values(colour, 'color')[id]).toBe(changed.includes(id) ? '#10b981' : values(before, 'color')[id]);
      expect(values(progress, 'progress')[id]).toBe(changed.includes(id) ? 75 : values(before, 'progress')[id]);
    }
    // One undo step takes the whole change back.
    colour.undo();
    expect(values(colour, 'color')).toEqual(values(before, 'color'));
  });

  it('clears with the default colour and "✕", and commits nothing when every node has the value already', () => {
    const session = open('b', ['a']);
    expect(colourSelection(session, null)).toBe(true);
    expect(values(session, 'color')).toMatchObject({ a: null, b: null });
    expect(progressSelection(session, null)).toBe(true);
    expect(values(session, 'progress')).toMatchObject({ a: null, b: null });
    const undoable = session.history.canUndo();
    const tree = session.tree;
    expect(colourSelection(session, null)).toBe(false);
    expect(progressSelection(session, null)).toBe(false);
    expect(session.tree).toBe(tree);
    expect(session.history.canUndo()).toBe(undoable);
  });
});
