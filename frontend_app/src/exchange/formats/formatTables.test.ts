import { describe, expect, it } from 'vitest';
import { blobBytes } from '../saving';
import type { MapNode } from '../../map';
import { exportFormats } from './exportFormats';
import { interchangeTree } from './fixtures/interchangeTree';
import { importFormatFor, importFormats, importTitle } from './importFormats';

// jsdom's Blob cannot be read directly; the readers get what a browser File gives.
async function asFile(blob: Blob): Promise<Blob> {
  const bytes = await blobBytes(blob);
  return {
    text: async () => new TextDecoder().decode(bytes),
    arrayBuffer: async () => bytes.slice().buffer,
  } as unknown as Blob;
}

describe('the export table', () => {
  it('lists the formats in menu order with their extensions and types', () => {
    expect(exportFormats.map((f) => [f.id, f.label, f.extension, f.contentType])).toEqual([
      ['cbnvault', 'Cobaltnest (.cbnvault)', '.cbnvault', 'application/json'],
      ['md', 'Markdown (.md)', '.md', 'text/markdown'],
      ['freemind', 'FreeMind (.mm)', '.mm', 'application/xml'],
      ['freeplane', 'FreePlane (.mm)', '.mm', 'application/xml'],
      ['wisemapping', 'WiseMapping (.wxml)', '.wxml', 'application/xml'],
      ['xmind', 'XMind (.xmind)', '.xmind', 'application/vnd.xmind.workbook'],
    ]);
  });

  it.each(['freemind', 'freeplane', 'wisemapping', 'xmind'])(
    'a %s export is typed as listed and the import table reads it back by its extension',
    async (id) => {
      const format = exportFormats.find((f) => f.id === id)!;
      const blob = await format.serialize(interchangeTree(), 'Plan');
      expect(blob.type).toBe(format.contentType);
      const reader = importFormatFor(`Plan${format.extension.toUpperCase()}`)!;
      const root: MapNode = await reader.read(await asFile(blob), importTitle(`Plan${format.extension}`, reader));
      expect(root).toMatchObject({ id: 'root', text: 'Plan' });
      expect(root.children.map((c) => c.text)).toEqual(['a "b" <c>', 'r']);
    },
  );
});

describe('the import table', () => {
  it('lists the readers with their pickers and error labels', () => {
    expect(importFormats.map((f) => [f.id, f.accept, f.errorLabel, f.extensions])).toEqual([
      ['cbnvault', '.cbnvault', 'Cobaltnest import failed', ['.cbnvault']],
      ['md', '.md', 'Import failed', ['.md']],
      ['mm', '.mm', '.mm import failed', ['.mm']],
      ['wxml', '.wxml,.xml', 'WiseMapping import failed', ['.wxml', '.xml']],
      ['xmind', '.xmind', 'XMind import failed', ['.xmind']],
    ]);
  });

  it.each([
    ['Map.MM', 'mm', 'Map'],
    ['old.xml', 'wxml', 'old'],
    ['book.wxml', 'wxml', 'book'],
    ['.xmind', 'xmind', 'Imported vault'],
  ])('%s is read by %s with the title %s', (name, id, title) => {
    const format = importFormatFor(name);
    expect(format?.id).toBe(id);
    expect(importTitle(name, format!)).toBe(title);
  });
});
