import {
  DEFAULT_IMAGE_SIZES,
  DEFAULT_ROOT_TEXT,
  DEFAULT_VIEW_STATE,
  MAX_ZOOM,
  MIN_ZOOM,
  ROOT_ID,
  type ImageSizes,
  type MapNode,
  type MapViewState,
  type WebLink,
} from './document';
import { isBlockedLink } from '../links';
import { newNodeId } from './nodeIds';
import { allNodes } from './treeQueries';

export function defaultRootNode(): MapNode {
  return {
    id: ROOT_ID,
    text: DEFAULT_ROOT_TEXT,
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

export function newNode(fields: Partial<MapNode> = {}): MapNode {
  return {
    // Readers give ids of their own: a file of 50,000 nodes made as many ids for nothing.
    id: fields.id ?? newNodeId(),
    text: '',
    children: [],
    collapsed: false,
    notes: '',
    color: null,
    icons: [],
    checked: null,
    progress: null,
    startDate: null,
    endDate: null,
    urls: [],
    tags: [],
    ...fields,
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isKeptLink(u: unknown): u is WebLink {
  return isRecord(u) && typeof u.url === 'string' && !isBlockedLink(u.url);
}

/**
 * Fills the list and null defaults of a tree read from storage, in place.
 * Documents from outside (imports, shares, publications) may repeat node ids;
 * a repeat would make every edit hit the first node of that id, so later
 * repeats (in pre-order) get fresh ids. Web links whose scheme may not open
 * are dropped. Other fields are left as found.
 */
export function normalizeNode(node: MapNode): MapNode {
  normalizedIds(node);
  return node;
}

/** `normalizeNode`'s work; answers the tree's ids, which the view check needs too. */
function normalizedIds(node: MapNode): Set<string> {
  const seen = new Set<string>();
  const stack: MapNode[] = [node];
  while (stack.length > 0) {
    const current = stack.pop() as MapNode;
    const raw = current as unknown as Record<string, unknown>;
    if (typeof raw.id !== 'string' || seen.has(raw.id)) current.id = newNodeId();
    seen.add(current.id);
    if (!Array.isArray(raw.icons)) current.icons = [];
    // A link that may not open is not kept either: whatever stored it, it never reaches a click.
    if (!Array.isArray(raw.urls)) current.urls = [];
    else if ((raw.urls as unknown[]).some((u) => !isKeptLink(u)))
      current.urls = (raw.urls as unknown[]).filter(isKeptLink);
    if (!Array.isArray(raw.attachments)) current.attachments = [];
    if (!Array.isArray(raw.tags)) current.tags = [];
    if (raw.checked === undefined) current.checked = null;
    if (raw.progress === undefined) current.progress = null;
    if (raw.startDate === undefined) current.startDate = null;
    if (raw.endDate === undefined) current.endDate = null;
    // Entries that are not node records cannot be drawn or edited. A list
    // of records stays the same array: a large map would copy one per node.
    if (!Array.isArray(raw.children)) current.children = [];
    else if (!(raw.children as unknown[]).every(isRecord))
      current.children = (raw.children as unknown[]).filter(isRecord) as unknown as MapNode[];
    for (let i = current.children.length - 1; i >= 0; i -= 1) stack.push(current.children[i] as MapNode);
  }
  return seen;
}

function finiteOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

/** The saved view, with every field checked against the tree it belongs to. */
export function readViewState(
  raw: unknown,
  root: MapNode,
  ids: ReadonlySet<string> = new Set(allNodes(root).map((n) => n.id)),
): MapViewState {
  const v = isRecord(raw) ? raw : {};
  const zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, finiteOr(v.zoom, DEFAULT_VIEW_STATE.zoom)));
  const anchor = typeof v.focus_anchor_id === 'string' && ids.has(v.focus_anchor_id) ? v.focus_anchor_id : null;
  const selected = typeof v.selected_node_id === 'string' && ids.has(v.selected_node_id) ? v.selected_node_id : ROOT_ID;
  return {
    pan_x: finiteOr(v.pan_x, DEFAULT_VIEW_STATE.pan_x),
    pan_y: finiteOr(v.pan_y, DEFAULT_VIEW_STATE.pan_y),
    zoom,
    focus_mode: Boolean(v.focus_mode),
    focus_anchor_id: anchor,
    selected_node_id: selected,
  };
}

/** Stored sizes laid over the defaults. Values are clamped where they are used. */
export function readImageSizes(raw: unknown): ImageSizes {
  const stored = isRecord(raw) ? raw : {};
  const sizes: ImageSizes = { ...DEFAULT_IMAGE_SIZES };
  for (const key of ['S', 'M', 'L'] as const) {
    if (key in stored) sizes[key] = stored[key] as number;
  }
  return sizes;
}

export interface OpenedDocument {
  root: MapNode;
  view: MapViewState;
  imageSizes: ImageSizes;
}

/** Reads a stored document (any shape) into what the editor starts from. */
export function openMapDocument(raw: unknown): OpenedDocument {
  const doc = isRecord(raw) ? raw : {};
  const root = isRecord(doc.root) ? (doc.root as unknown as MapNode) : defaultRootNode();
  if (typeof root.id !== 'string') root.id = ROOT_ID;
  const ids = normalizedIds(root);
  return { root, view: readViewState(doc.view_state, root, ids), imageSizes: readImageSizes(doc.image_sizes) };
}
