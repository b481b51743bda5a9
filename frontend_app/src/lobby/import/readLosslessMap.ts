import { ROOT_ID, type MapNode } from '../../map';

/** Reads a ".cbnvault" file: the whole tree as it was written, the title as the root's text. */
export function readLosslessMap(text: string, title: string): MapNode {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error('Invalid .cbnvault file: not valid JSON');
  }
  const file = (typeof parsed === 'object' && parsed !== null ? parsed : {}) as Record<string, unknown>;
  if (file.format !== 'cobaltnest-tree') throw new Error('Invalid .cbnvault file: missing format marker');
  if (typeof file.version !== 'number' || file.version > 1) {
    throw new Error(`Unsupported .cbnvault version: ${String(file.version)}`);
  }
  const root = file.root as Record<string, unknown> | null | undefined;
  if (typeof root !== 'object' || root === null || Array.isArray(root) || !Array.isArray(root.children)) {
    throw new Error('Invalid .cbnvault file: no root node');
  }
  const out = { ...(root as unknown as MapNode), id: ROOT_ID };
  if (title.trim() !== '') out.text = title;
  return out;
}
