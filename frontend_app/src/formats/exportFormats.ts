import type { MapNode } from '../map';
import { writeLosslessMap } from './losslessMap';
import { writeMarkdownOutline } from './markdownWriter';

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
    serialize: (root: MapNode, title: string) => new Blob([writeMarkdownOutline(root, title)], { type: 'text/markdown' }),
  },
]);
