import type { MapNode } from '../../map';

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

function run8(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(8));
  return Array.from(bytes, (b) => BASE36[b % 36]).join('');
}

/** A fresh node as the file readers make them; the editor's normaliser completes the rest. */
export function newImportNode(text: string): MapNode {
  return {
    id: run8() + run8(),
    text: text.trim() || 'Untitled',
    notes: '',
    collapsed: false,
    color: null,
    icons: [],
    checked: null,
    progress: null,
    startDate: null,
    endDate: null,
    urls: [],
    children: [],
  };
}
