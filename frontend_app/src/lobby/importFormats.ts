// The files the lobby can turn into a new map vault. A format is offered once
// its reader is listed in IMPORT_READERS; the others plug in there.
import type { MapNode } from '../map';

export type ImportFormat = 'cbnvault' | 'md' | 'mm' | 'wxml' | 'xmind';

export interface ImportFormatSpec {
  id: ImportFormat;
  accept: string;
  extensions: readonly string[];
  errorLabel: string;
  /** XMind files are archives; every other reader takes the text. */
  binary: boolean;
}

export const IMPORT_FORMATS: readonly ImportFormatSpec[] = [
  { id: 'cbnvault', accept: '.cbnvault', extensions: ['.cbnvault'], errorLabel: 'Cobaltnest import failed', binary: false },
  { id: 'md', accept: '.md', extensions: ['.md'], errorLabel: 'Import failed', binary: false },
  { id: 'mm', accept: '.mm', extensions: ['.mm'], errorLabel: '.mm import failed', binary: false },
  { id: 'wxml', accept: '.wxml,.xml', extensions: ['.wxml', '.xml'], errorLabel: 'WiseMapping import failed', binary: false },
  { id: 'xmind', accept: '.xmind', extensions: ['.xmind'], errorLabel: 'XMind import failed', binary: true },
];

export const IMPORT_MENU: readonly { label: string; extension: string; format: ImportFormat }[] = [
  { label: 'Cobaltnest', extension: '.cbnvault', format: 'cbnvault' },
  { label: 'Markdown', extension: '.md', format: 'md' },
  { label: 'FreeMind', extension: '.mm', format: 'mm' },
  { label: 'FreePlane', extension: '.mm', format: 'mm' },
  { label: 'WiseMapping', extension: '.wxml', format: 'wxml' },
  { label: 'XMind', extension: '.xmind', format: 'xmind' },
];

export type ImportReader = (content: string | Uint8Array, title: string) => MapNode | Promise<MapNode>;

/** Readers load on first use, so the lobby's own code stays small. */
export const IMPORT_READERS: Partial<Record<ImportFormat, () => Promise<ImportReader>>> = {
  cbnvault: async () => {
    const { readLosslessMap } = await import('./import/readLosslessMap');
    return (content, title) => readLosslessMap(String(content), title);
  },
  md: async () => {
    const { readMarkdownOutline } = await import('./import/readMarkdownOutline');
    return (content, title) => readMarkdownOutline(String(content), title);
  },
};

export function formatSpec(id: ImportFormat): ImportFormatSpec {
  return IMPORT_FORMATS.find((f) => f.id === id) as ImportFormatSpec;
}

export function availableImportMenu(readers = IMPORT_READERS) {
  return IMPORT_MENU.filter((entry) => readers[entry.format] !== undefined);
}

/** The file name without the format's extension (any case, at the end); a fixed title when nothing is left. */
export function importTitle(fileName: string, format: ImportFormat): string {
  let title = fileName;
  const lower = fileName.toLowerCase();
  for (const ext of formatSpec(format).extensions) {
    if (lower.endsWith(ext)) {
      title = fileName.slice(0, fileName.length - ext.length);
      break;
    }
  }
  return title.trim() === '' ? 'Imported vault' : title;
}
