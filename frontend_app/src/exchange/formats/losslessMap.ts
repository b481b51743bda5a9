import type { MapNode } from '../../map';
import { normalizeImportedTree } from './normalizeImportedTree';

export const LOSSLESS_FORMAT = 'cobaltnest-tree';
export const LOSSLESS_VERSION = 1;

export const LOSSLESS_ERRORS = {
  notJson: 'Invalid .cbnvault file: not valid JSON',
  noMarker: 'Invalid .cbnvault file: missing format marker',
  noRoot: 'Invalid .cbnvault file: no root node',
  unsupportedVersion: (version: unknown) => `Unsupported .cbnvault version: ${String(version)}`,
} as const;

/** The whole tree exactly as held, with the format marker and the export time. */
export function writeLosslessMap(root: MapNode, now: Date = new Date()): string {
  return JSON.stringify(
    { format: LOSSLESS_FORMAT, version: LOSSLESS_VERSION, exported_at: now.toISOString(), root },
    null,
    2,
  );
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Reads a ".cbnvault" file back into a root node; throws with the texts above. */
export function readLosslessMap(text: string, title: string): MapNode {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(LOSSLESS_ERRORS.notJson);
  }
  const file = isRecord(parsed) ? parsed : {};
  if (file.format !== LOSSLESS_FORMAT) throw new Error(LOSSLESS_ERRORS.noMarker);
  if (typeof file.version !== 'number' || file.version > LOSSLESS_VERSION) {
    throw new Error(LOSSLESS_ERRORS.unsupportedVersion(file.version));
  }
  const root = file.root;
  if (!isRecord(root) || !Array.isArray(root.children)) throw new Error(LOSSLESS_ERRORS.noRoot);
  // The root's id first, so a descendant that claims "root" is given a fresh one.
  root.id = 'root';
  const tree = normalizeImportedTree(root as unknown as MapNode);
  if (title.trim() !== '') tree.text = title;
  return tree;
}
