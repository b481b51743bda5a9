// The read-only viewer's geometry: what is laid out, its bounds, fitting and
// zooming about a point. No React.
import {
  layoutTree,
  measureNode,
  DEFAULT_IMAGE_SIZES,
  type ImageSizes,
  type LayoutBox,
  type MapNode,
  type NodeParts,
} from '../../map';

export const MIN_SCALE = 0.15;
export const MAX_SCALE = 4;
export const FIT_MARGIN = 48;
export const MAX_FIT_SCALE = 1.5;
export const WHEEL_STEP = 1.12;
export const BUTTON_STEP = 1.25;
export const LABEL_PITCH = 17;

export interface View {
  x: number;
  y: number;
  scale: number;
}

export interface Offset {
  dx: number;
  dy: number;
}

export interface Bounds {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

export const clampScale = (s: number) => Math.min(MAX_SCALE, Math.max(MIN_SCALE, s));

/** A copy whose folds are exactly the reader's, ignoring the document's own. */
function withFolds(node: MapNode, folded: ReadonlySet<string>): MapNode {
  return {
    ...node,
    collapsed: folded.has(node.id),
    children: (node.children ?? []).map((c) => withFolds(c, folded)),
  };
}

function findNode(root: MapNode, id: string): MapNode | null {
  const stack = [root];
  while (stack.length > 0) {
    const n = stack.pop() as MapNode;
    if (n.id === id) return n;
    for (const c of n.children ?? []) stack.push(c);
  }
  return null;
}

export interface ViewerLayout {
  shown: MapNode;
  boxes: LayoutBox[];
  byId: Map<string, LayoutBox>;
  bounds: Bounds;
}

/**
 * A node's parts as this viewer draws them: its text and picture. Bands for
 * what it leaves out (note and file marks, tags, dates, link rows, icons and
 * checkboxes) would stand empty around the text.
 */
function drawnParts(parts: NodeParts): NodeParts {
  return { ...parts, topMetaH: 0, topTagH: 0, footerH: 0, leftPad: 0, visualTopExtra: 0, urlCount: 0, link: null };
}

export function layoutForViewer(
  root: MapNode,
  imageSizes: Partial<ImageSizes> | null | undefined,
  folded: ReadonlySet<string>,
  focus: string | null,
  moves: ReadonlyMap<string, Offset>,
): ViewerLayout {
  const copy = withFolds(root, folded);
  const shown = (focus && findNode(copy, focus)) || copy;
  const sizes = { ...DEFAULT_IMAGE_SIZES, ...(imageSizes ?? {}) };
  const map = layoutTree(shown, 0, 0, (n) => drawnParts(measureNode(n, { imageSizes: sizes })));
  const boxes: LayoutBox[] = [];
  const byId = new Map<string, LayoutBox>();
  const bounds: Bounds = { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
  for (const [id, laid] of map) {
    const m = moves.get(id);
    const box = m ? { ...laid, x: laid.x + m.dx, y: laid.y + m.dy } : laid;
    boxes.push(box);
    byId.set(id, box);
    bounds.minX = Math.min(bounds.minX, box.x);
    bounds.minY = Math.min(bounds.minY, box.y - box.visualTopExtra);
    bounds.maxX = Math.max(bounds.maxX, box.x + box.w);
    bounds.maxY = Math.max(bounds.maxY, box.y + box.h);
  }
  return { shown, boxes, byId, bounds };
}

export function fitView(bounds: Bounds, width: number, height: number): View | null {
  const w = bounds.maxX - bounds.minX;
  const h = bounds.maxY - bounds.minY;
  if (!(w > 0) || !(h > 0) || width <= 0 || height <= 0) return null;
  const scale = clampScale(
    Math.min((width - 2 * FIT_MARGIN) / w, (height - 2 * FIT_MARGIN) / h, MAX_FIT_SCALE),
  );
  return {
    scale,
    x: (width - w * scale) / 2 - bounds.minX * scale,
    y: (height - h * scale) / 2 - bounds.minY * scale,
  };
}

/** Zooms to `scale` keeping the map point under p (viewer coordinates) in place. */
export function zoomAbout(view: View, scale: number, px: number, py: number): View {
  const next = clampScale(scale);
  if (next === view.scale) return view;
  const k = next / view.scale;
  return { scale: next, x: px - (px - view.x) * k, y: py - (py - view.y) * k };
}
