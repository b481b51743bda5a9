// The files the lobby can turn into a new map vault: the menu's entries, each
// offered once the map-file formats have a reader for it.
import { importFormats, type ImportFormat as MapFileFormat } from '../exchange/formats';

export type ImportFormat = 'cbnvault' | 'md' | 'mm' | 'wxml' | 'xmind';

export const IMPORT_MENU: readonly { label: string; extension: string; format: ImportFormat }[] = [
  { label: 'Cobaltnest', extension: '.cbnvault', format: 'cbnvault' },
  { label: 'Markdown', extension: '.md', format: 'md' },
  { label: 'FreeMind', extension: '.mm', format: 'mm' },
  { label: 'FreePlane', extension: '.mm', format: 'mm' },
  { label: 'WiseMapping', extension: '.wxml', format: 'wxml' },
  { label: 'XMind', extension: '.xmind', format: 'xmind' },
];

/** The formats with a reader; each has its own file picker on the page. */
export const IMPORT_FORMATS: readonly MapFileFormat[] = importFormats;

export function formatSpec(
  id: ImportFormat,
  formats: readonly MapFileFormat[] = IMPORT_FORMATS,
): MapFileFormat | undefined {
  return formats.find((f) => f.id === id);
}

export function availableImportMenu(formats: readonly MapFileFormat[] = IMPORT_FORMATS) {
  return IMPORT_MENU.filter((entry) => formatSpec(entry.format, formats) !== undefined);
}
