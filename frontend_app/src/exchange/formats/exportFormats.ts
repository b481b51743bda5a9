import type { MapNode } from '../../map';
import { writeLosslessMap } from './losslessMap';
import { writeFreeMind } from './freeMindWriter';
import { writeFreeplane } from './freeplaneWriter';
import { writeMarkdownOutline } from './markdownWriter';
import { writeWiseMapping } from './wiseMappingWriter';
import { XMIND_CONTENT_TYPE } from './xmindFormat';

const xml = (text: string): Blob => new Blob([text], { type: 'application/xml' });

export interface ExportFormat {
  id: string;
  /** The menu text. */
  label: string;
  /** With the leading dot. */
  extension: string;
  contentType: string;
  /** The file of the given tree; writers read the tree and never change it. */
  serialize: (root: MapNode, title: string) => Blob | Promise<Blob>;
}

/** The export menu's formats, in menu order. */
export const exportFormats: readonly ExportFormat[] = Object.freeze([
  {
    id: 'cbnvault',
    label: 'Cobaltnest (.cbnvault)',
    extension: '.cbnvault',
    contentType: 'application/json',
    serialize: (root: MapNode) => new Blob([writeLosslessMap(root)], { type: 'application/json' }),
  },
  {
    id: 'md',
    label: 'Markdown (.md)',
    extension: '.md',
    contentType: 'text/markdown',
    serialize: (root: MapNode, title: string) =>
      new Blob([writeMarkdownOutline(root, title)], { type: 'text/markdown' }),
  },
  {
    id: 'freemind',
    label: 'FreeMind (.mm)',
    extension: '.mm',
    contentType: 'application/xml',
    serialize: (root: MapNode) => xml(writeFreeMind(root)),
  },
  {
    id: 'freeplane',
    label: 'FreePlane (.mm)',
    extension: '.mm',
    contentType: 'application/xml',
    serialize: (root: MapNode) => xml(writeFreeplane(root)),
  },
  {
    id: 'wisemapping',
    label: 'WiseMapping (.wxml)',
    extension: '.wxml',
    contentType: 'application/xml',
    serialize: (root: MapNode) => xml(writeWiseMapping(root)),
  },
  {
    id: 'xmind',
    label: 'XMind (.xmind)',
    extension: '.xmind',
    contentType: XMIND_CONTENT_TYPE,
    // The ZIP code is fetched the first time a workbook is written.
    serialize: async (root: MapNode, title: string) => (await import('./xmindWriter')).treeToXmind(root, title),
  },
]);
