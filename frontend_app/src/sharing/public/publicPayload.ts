// What the public page accepts from a published payload. The payload comes
// from anyone's account, so the tree is reduced to what the viewer draws
// safely: plain data pictures, clamped sizes, a bounded depth.
import {
  clampImageSize,
  normalizeNode,
  readImageSizes,
  readViewState,
  type MapDocument,
  type MapNode,
} from '../../map';

export const PUBLICATION_FORMAT = 'cobaltnest-publication-v1';
/** Deeper branches are cut: no real map goes near it, and the layout recurses per level. */
export const MAX_PUBLIC_DEPTH = 200;

export interface AcceptedPayload {
  title: string;
  exported_at: string;
  tree: MapDocument;
  attachments: unknown[];
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function cleanImage(node: Record<string, unknown>): void {
  const image = node.image;
  if (image === undefined || image === null) return;
  if (!isRecord(image) || typeof image.thumb !== 'string' || !/^data:image\//i.test(image.thumb.trim())) {
    delete node.image;
    return;
  }
  const size = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.min(v, 512) : 64);
  image.w = size(image.w);
  image.h = size(image.h);
}

/** Cuts the tree at the depth limit and drops pictures the viewer must not load. */
function pruneTree(root: Record<string, unknown>): void {
  const stack: Array<[Record<string, unknown>, number]> = [[root, 0]];
  while (stack.length > 0) {
    const [node, depth] = stack.pop() as [Record<string, unknown>, number];
    cleanImage(node);
    if (!Array.isArray(node.children)) continue;
    if (depth >= MAX_PUBLIC_DEPTH) {
      node.children = [];
      continue;
    }
    for (const child of node.children as unknown[]) if (isRecord(child)) stack.push([child, depth + 1]);
  }
}

/**
 * A map reduced to what the viewer draws safely (plain data pictures, clamped
 * sizes, a bounded depth), or null when it is no map. Works on `tree` itself.
 */
function acceptTree(tree: unknown): MapDocument | null {
  if (!isRecord(tree) || !isRecord(tree.root)) return null;
  const root = tree.root;
  pruneTree(root);
  if (typeof root.id !== 'string') root.id = 'root';
  normalizeNode(root as unknown as MapNode);
  const sizes = readImageSizes(tree.image_sizes);
  return {
    version: 'tree',
    root: root as unknown as MapNode,
    view_state: readViewState(tree.view_state, root as unknown as MapNode),
    image_sizes: { S: clampImageSize(sizes.S), M: clampImageSize(sizes.M), L: clampImageSize(sizes.L) },
  };
}

export function acceptPayload(raw: unknown): AcceptedPayload | null {
  if (!isRecord(raw) || raw.format !== PUBLICATION_FORMAT) return null;
  const document = acceptTree(raw.tree);
  if (!document) return null;
  return {
    title: typeof raw.title === 'string' ? raw.title : 'Untitled map',
    exported_at: typeof raw.exported_at === 'string' ? raw.exported_at : '',
    tree: document,
    attachments: Array.isArray(raw.attachments) ? raw.attachments : [],
  };
}

/**
 * The same clean-up for a map shown from elsewhere (a shared vault's
 * preview), on a copy: the caller keeps its own tree whole.
 */
export function viewerDocument(tree: MapDocument): MapDocument | null {
  return acceptTree(structuredClone(tree));
}

export function countNodes(root: MapNode): number {
  let n = 0;
  const stack: MapNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop() as MapNode;
    n += 1;
    for (const c of node.children ?? []) stack.push(c);
  }
  return n;
}
