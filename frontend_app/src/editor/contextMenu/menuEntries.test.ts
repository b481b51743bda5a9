import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../map';
import { contextMenuRows, nodeMenuFacts, type MenuRow } from './menuEntries';

const n = (id: string, text: string, extra: Partial<MapNode> = {}, children: MapNode[] = []): MapNode => ({
  id,
  text,
  children,
  ...extra,
});

const tree = n('root', 'Central', {}, [
  n('a', 'First', { checked: false, progress: 50 }, [n('a1', 'Leaf')]),
  n('b', 'Middle', { image: { thumb: 'data:image/png;base64,AA', w: 10, h: 10, size: 'M' } }),
  n('c', 'Last', { link: { type: 'vault', id: 'v2', label: 'Other' }, checked: true, collapsed: true }, [n('c1', 'x')]),
]);
const sizes = { S: 64, M: 128, L: 256 };

const labels = (rows: MenuRow[]) => rows.map((r) => (r.kind === 'divider' ? '—' : r.label));
const rowsFor = (id: string, offered: (id: string) => boolean = () => true, canPaste = false) => {
  const facts = nodeMenuFacts(tree, id, canPaste, sizes);
  if (!facts) throw new Error(id);
  return contextMenuRows(facts, offered);
};

describe('contextMenuRows', () => {
  it('lists every entry in order for the root, without the entries a root cannot take', () => {
    expect(labels(rowsFor('root'))).toEqual([
      'Rename',
      'Add Child',
      'Add Left Child',
      '—',
      'Collapse',
      'Note',
      'Link to Vault…',
      'Add URL…',
      'Add Image…',
      '—',
      'Icon',
      'Add Checkbox',
      'Progress',
      'Date Planning',
      'Labels',
      '—',
      'Copy',
      'Reset Position',
      'Auto-align subtree',
    ]);
  });

  it.each([
    // node, present, absent
    [
      'a',
      ['Add Sibling', 'Move Down', 'Duplicate', 'Cut', 'Delete', 'Check', 'Collapse', 'Remove Checkbox'],
      ['Move Up', 'Add Left Child', 'Remove Vault Link', 'Remove Image'],
    ],
    [
      'b',
      ['Move Up', 'Move Down', 'Replace Image…', 'Picture size', 'Remove Image', 'Add Checkbox'],
      ['Collapse', 'Expand', 'Remove Checkbox'],
    ],
    [
      'c',
      ['Move Up', 'Expand', 'Change Vault Link…', 'Remove Vault Link', 'Uncheck', 'Remove Checkbox'],
      ['Move Down', 'Link to Vault…'],
    ],
  ])('node %s shows what applies to it', (id, present, absent) => {
    const shown = labels(rowsFor(id));
    for (const label of present) expect(shown).toContain(label);
    for (const label of absent) expect(shown).not.toContain(label);
  });

  it('ends a non-root menu with a divider and the danger entry Delete', () => {
    const rows = rowsFor('b');
    expect(rows.at(-2)?.kind).toBe('divider');
    expect(rows.at(-1)).toMatchObject({ kind: 'entry', label: 'Delete', keyHint: 'Del', danger: true });
  });

  it('offers "Paste as child" only after a copy or cut', () => {
    expect(labels(rowsFor('a'))).not.toContain('Paste as child');
    expect(labels(rowsFor('a', () => true, true))).toContain('Paste as child');
  });

  it('leaves out entries whose operation the editor lacks, and a divider never doubles', () => {
    const offered = (id: string) => !['node.icons', 'node.dates', 'node.labels', 'node.checkbox'].includes(id);
    const shown = labels(rowsFor('root', offered));
    expect(shown).not.toContain('Icon');
    expect(shown).not.toContain('Date Planning');
    expect(shown.join('|')).not.toContain('—|—');
  });

  it('marks the current preset values', () => {
    const progress = rowsFor('a').find((r) => r.kind === 'presets' && r.key === 'progress');
    expect(progress).toMatchObject({ keyHint: 'P' });
    if (progress?.kind !== 'presets') throw new Error('no progress row');
    expect(progress.presets.map((p) => [p.label, p.current])).toEqual([
      ['✕', false],
      ['0', false],
      ['25', false],
      ['50', true],
      ['75', false],
      ['100', false],
    ]);
    const size = rowsFor('b').find((r) => r.kind === 'presets' && r.key === 'pictureSize');
    if (size?.kind !== 'presets') throw new Error('no size row');
    expect(size.presets.map((p) => [p.label, p.title, p.current])).toEqual([
      ['S', '64 px', false],
      ['M', '128 px', true],
      ['L', '256 px', false],
      ['…', 'Pixel size of Small, Medium and Large in this map', false],
    ]);
  });
});
