import { describe, expect, it } from 'vitest';
import type { MapNode } from './document';
import { MapEditorSession } from './MapEditorSession';
import { runCommand, setNodesColour, setNodesProgress, toggleNodesIcon } from './commands';
import { normalizeNode } from './normalize';
import { deepFreeze, node } from './test/fixtures';
import { findNode } from './treeQueries';

const plainTree = () =>
  node('root', {}, [
    node('a', { color: '#ef4444', icons: ['Star'], progress: 25 }),
    node('b', { icons: [] }),
    node('c', { icons: ['Star', 'Flag'], progress: 50 }),
  ]);
// Frozen: an edit that touched its input would throw.
const tree = () => deepFreeze(plainTree());
const field = (root: MapNode | null, id: string, key: keyof MapNode) =>
  root ? (findNode(root, id)?.node[key] ?? null) : 'unchanged';

describe('edits of a multi-selection', () => {
  it.each([
    [
      'a colour on every listed node, lower-cased',
      () => setNodesColour(tree(), ['a', 'b'], '#2563EB'),
      'color',
      ['#2563eb', '#2563eb', null],
    ],
    ['null clears the colour', () => setNodesColour(tree(), ['a', 'c'], null), 'color', [null, null, null]],
    [
      'a colour that is not six hex digits sets nothing',
      () => setNodesColour(tree(), ['a'], 'red'),
      'color',
      ['unchanged', 'unchanged', 'unchanged'],
    ],
    [
      'url() never becomes a colour',
      () => setNodesColour(tree(), ['b'], 'url(x)'),
      'color',
      ['unchanged', 'unchanged', 'unchanged'],
    ],
    ['the tapped progress on all', () => setNodesProgress(tree(), ['a', 'b', 'c'], 75), 'progress', [75, 75, 75]],
    ['no progress', () => setNodesProgress(tree(), ['a', 'c'], null), 'progress', [null, null, null]],
    [
      'a progress off the steps sets nothing',
      () => setNodesProgress(tree(), ['a'], 30 as 25),
      'progress',
      ['unchanged', 'unchanged', 'unchanged'],
    ],
    [
      'an icon toggles per node: off where present, on elsewhere',
      () => toggleNodesIcon(tree(), ['a', 'b', 'c'], 'Star'),
      'icons',
      [[], ['Star'], ['Flag']],
    ],
    ['null empties every icon list', () => toggleNodesIcon(tree(), ['a', 'c'], null), 'icons', [[], [], []]],
  ] as const)('%s', (_, run, key, expected) => {
    const result = run();
    expect(['a', 'b', 'c'].map((id) => field(result, id, key))).toEqual(expected);
  });

  it('answers null when nothing changes, so no undo step is made', () => {
    expect(setNodesColour(tree(), ['a'], '#ef4444')).toBeNull();
    expect(setNodesProgress(tree(), ['a'], 25)).toBeNull();
    expect(toggleNodesIcon(tree(), ['b'], null)).toBeNull();
    expect(setNodesColour(tree(), ['missing'], '#000000')).toBeNull();
  });

  it('applies to the multi-selection and the selected node as one undo step', () => {
    const s = new MapEditorSession({ version: 'tree', root: plainTree() });
    s.select('c', new Set(['a', 'b']));
    runCommand(s, 'setColorSelection', '#2563eb');
    runCommand(s, 'setProgressSelection', 100);
    expect(['a', 'b', 'c'].map((id) => findNode(s.tree, id)?.node.color)).toEqual(['#2563eb', '#2563eb', '#2563eb']);
    s.undo();
    expect(['a', 'b', 'c'].map((id) => findNode(s.tree, id)?.node.progress)).toEqual([25, null, 50]);
    expect(['a', 'b', 'c'].map((id) => findNode(s.tree, id)?.node.color)).toEqual(['#2563eb', '#2563eb', '#2563eb']);
    s.undo();
    expect(findNode(s.tree, 'a')?.node.color).toBe('#ef4444');
  });
});

describe('web links', () => {
  it.each([
    ['javascript:alert(1)', null],
    [' JavaScript:alert(1)', null],
    ['java\tscript:alert(1)', null],
    ['data:text/html,x', null],
    ['file:///etc/passwd', null],
    ['cbn://index.html', null],
    ['  https://example.com  ', 'https://example.com'],
    ['example.com/x', 'example.com/x'],
    ['mailto:a@b.c', 'mailto:a@b.c'],
  ])('stores %j as %j', (url, stored) => {
    const s = new MapEditorSession({ version: 'tree', root: node('root', {}, [node('a')]) });
    runCommand(s, 'addWebLink', 'a', { url, label: ' Label ' });
    const urls = findNode(s.tree, 'a')?.node.urls ?? [];
    expect(urls).toEqual(stored === null ? [] : [{ url: stored, label: 'Label' }]);
  });

  it('drops links with a blocked scheme from a document as it is read, keeping the rest in order', () => {
    const raw = {
      id: 'root',
      text: '',
      children: [],
      urls: [
        { url: 'https://a.example', label: 'a' },
        { url: 'javascript:alert(1)', label: 'x' },
        { url: 'vbscript:x', label: '' },
        'not a link',
        { url: 'b.example', label: '' },
      ],
    } as unknown as MapNode;
    expect(normalizeNode(raw).urls).toEqual([
      { url: 'https://a.example', label: 'a' },
      { url: 'b.example', label: '' },
    ]);
  });
});
