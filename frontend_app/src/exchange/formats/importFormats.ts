import type { MapNode } from '../../map';
import { readLosslessMap } from './losslessMap';
import { readMarkdownOutline } from './markdownReader';
import { readMindMapXml } from './mindMapXmlReader';
import { readWiseMapping } from './wiseMappingReader';

export const IMPORTED_VAULT_TITLE = 'Imported vault';

export interface ImportFormat {
  id: string;
  /** The file picker's filter. */
  accept: string;
  /** Put before a reader's message: "<errorLabel>: <message>". */
  errorLabel: string;
  /** Name endings this format reads, lower case, with the dot. */
  extensions: readonly string[];
  read: (file: Blob, title: string) => Promise<MapNode>;
}

/** The import table of the lobby. */
export const importFormats: readonly ImportFormat[] = Object.freeze([
  {
    id: 'cbnvault',
    accept: '.cbnvault',
    errorLabel: 'Cobaltnest import failed',
    extensions: ['.cbnvault'],
    read: async (file: Blob, title: string) => readLosslessMap(await file.text(), title),
  },
  {
    id: 'md',
    accept: '.md',
    errorLabel: 'Import failed',
    extensions: ['.md'],
    read: async (file: Blob, title: string) => readMarkdownOutline(await file.text(), title),
  },
  {
    id: 'mm',
    accept: '.mm',
    errorLabel: '.mm import failed',
    extensions: ['.mm'],
    read: async (file: Blob, title: string) => readMindMapXml(await file.text(), title),
  },
  {
    id: 'wxml',
    accept: '.wxml,.xml',
    errorLabel: 'WiseMapping import failed',
    extensions: ['.wxml', '.xml'],
    read: async (file: Blob, title: string) => readWiseMapping(await file.text(), title),
  },
  {
    id: 'xmind',
    accept: '.xmind',
    errorLabel: 'XMind import failed',
    extensions: ['.xmind'],
    // The ZIP code is fetched the first time a workbook is read.
    read: async (file: Blob, title: string) =>
      (await import('./xmindReader')).xmindToTree(new Uint8Array(await file.arrayBuffer()), title),
  },
]);

/** The format whose extension the file name ends with (any case), or null. */
export function importFormatFor(
  fileName: string,
  formats: readonly ImportFormat[] = importFormats,
): ImportFormat | null {
  const lower = fileName.toLowerCase();
  return formats.find((f) => f.extensions.some((ext) => lower.endsWith(ext))) ?? null;
}

/** The title of an imported vault: the file name without its matched extension, else "Imported vault". */
export function importTitle(fileName: string, format: ImportFormat): string {
  const lower = fileName.toLowerCase();
  const ext = format.extensions.find((e) => lower.endsWith(e)) ?? '';
  const title = fileName.slice(0, fileName.length - ext.length).trim();
  return title === '' ? IMPORTED_VAULT_TITLE : title;
}
