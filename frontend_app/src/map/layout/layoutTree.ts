import { hasManualPosition, type MapNode, type RootSide } from '../document';
import { LEVEL_GAP, SIBLING_GAP } from './constants';
import { measureNode, nodeBoxSize, type NodeParts } from './measureNode';

export interface LayoutBox {
  x: number;
  y: number;
  w: number;
  h: number;
  direction: RootSide;
  visualTopExtra: number;
  subtreeH: number;
  node: MapNode;
  parts: NodeParts;
}

/** Boxes by node id, every node after its descendants, the root last. */
export type LayoutMap = Map<string, LayoutBox>;

export type MeasureFn = (node: MapNode) => NodeParts;

interface Measured {
  parts: NodeParts;
  w: number;
  h: number;
  subtreeH: number;
  /** The height of the visible children's stack (a non-root node's one group). */
  childrenH: number;
  /** The box last placed for this node, handed out again while it stands in the same place. */
  box: LayoutBox | null;
  /** The centre line of the slot its parent gives it, and its side (scratch of one layoutTree call). */
  slotX: number;
  slotY: number;
  direction: RootSide;
  /** The layout call (of its cache) that last placed the node's subtree, and in which slot. */
  placedCall: number;
  placedX: number;
  placedY: number;
  placedDirection: RootSide;
}

/**
 * What layouts of one map keep between edits, keyed by node identity. An
 * edit copies only the path to the node it changes, so every other node is
 * the same object as before and its measure, its subtree height and even
 * its box are reused: only the changed path is measured again. Use one
 * cache per measuring rule (picture sizes, attachment counts).
 */
export class LayoutCache {
  readonly measured = new WeakMap<MapNode, Measured>();
  /** Counts the layouts made with this cache. */
  calls = 0;
}

const defaultMeasure: MeasureFn = (node) => measureNode(node);

function visibleChildren(node: MapNode): MapNode[] {
  return node.collapsed ? [] : (node.children ?? []);
}

function groupHeight(group: readonly MapNode[], known: WeakMap<MapNode, Measured>): number {
  let total = 0;
  for (const n of group) total += (known.get(n) as Measured).subtreeH;
  return total + SIBLING_GAP * Math.max(0, group.length - 1);
}

/** The root's children on one side, in list order. */
function sideGroup(children: readonly MapNode[], side: RootSide): MapNode[] {
  const out: MapNode[] = [];
  for (const c of children) if ((c.side === 'left') === (side === 'left')) out.push(c);
  return out;
}

/**
 * Lays out the visible tree: sibling subtrees stacked, levels side by side,
 * the root's children split into a right and a left group. A manual position
 * moves only the node's own box; its subtree stays beside the computed slot.
 * Linear in the visible nodes: one measuring pass, one placing pass.
 */
export function layoutTree(
  root: MapNode,
  x0 = 0,
  y0 = 0,
  measure: MeasureFn = defaultMeasure,
  cache: LayoutCache = new LayoutCache(),
): LayoutMap {
  // Pre-order with children pushed in list order, so popping visits them
  // right to left; read backwards, that is exactly post-order in list order.
  const order: MapNode[] = [];
  const stack: MapNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop() as MapNode;
    order.push(node);
    const kids = visibleChildren(node);
    for (let i = 0; i < kids.length; i += 1) stack.push(kids[i] as MapNode);
  }

  // Measuring: only nodes not seen before (a changed path after an edit).
  // Everything is kept on the node's cache entry, so a relayout allocates
  // nothing for the nodes an edit did not touch. Each node takes its place
  // in the result here, in post-order, with the box it had; the placing
  // below replaces the boxes of the nodes that move (setting a key again
  // keeps its place in the order).
  const known = cache.measured;
  cache.calls += 1;
  const call = cache.calls;
  const out: LayoutMap = new Map();
  for (let i = order.length - 1; i >= 0; i -= 1) {
    const node = order[i] as MapNode;
    let entry = known.get(node);
    if (!entry) {
      const parts = measure(node);
      const size = nodeBoxSize(node, parts);
      const own = size.h + parts.visualTopExtra;
      const kids = visibleChildren(node);
      const childrenH = kids.length === 0 ? 0 : groupHeight(kids, known);
      // Number fields start as doubles: a field that held only small
      // integers and then gets a fraction changes the object's shape, and
      // every entry made before would be migrated one by one.
      entry = {
        parts,
        w: Number.NaN,
        h: Number.NaN,
        subtreeH: Number.NaN,
        childrenH: Number.NaN,
        box: null,
        slotX: Number.NaN,
        slotY: Number.NaN,
        direction: 'right',
        placedCall: -1,
        placedX: Number.NaN,
        placedY: Number.NaN,
        placedDirection: 'right',
      };
      entry.w = size.w;
      entry.h = size.h;
      entry.childrenH = childrenH;
      entry.subtreeH = kids.length === 0 ? own : Math.max(own, childrenH);
      known.set(node, entry);
    }
    // A new entry has no box yet; it is placed below, as it was never placed before.
    out.set(node.id, entry.box as LayoutBox);
  }

  const placing: MapNode[] = [root];
  const placeGroup = (
    group: readonly MapNode[],
    height: number,
    parent: Measured,
    x: number,
    cy: number,
    direction: RootSide,
  ) => {
    let top = cy - height / 2;
    for (const kid of group) {
      const entry = known.get(kid) as Measured;
      entry.slotX = direction === 'right' ? x + parent.w + LEVEL_GAP : x - entry.w - LEVEL_GAP;
      entry.slotY = top + entry.subtreeH / 2;
      entry.direction = direction;
      placing.push(kid);
      top += entry.subtreeH + SIBLING_GAP;
    }
  };

  const rootEntry = known.get(root) as Measured;
  rootEntry.slotX = x0;
  rootEntry.slotY = y0;
  rootEntry.direction = 'right';
  while (placing.length > 0) {
    const node = placing.pop() as MapNode;
    const entry = known.get(node) as Measured;
    const x = entry.slotX;
    const cy = entry.slotY;
    // A subtree is a function of its nodes and its slot: the same subtree
    // (same objects) that the previous layout placed in the same slot stands
    // exactly where it stood, so its placing is skipped and its entries keep
    // their positions. Only the previous layout counts: an older one may have
    // been followed by one that placed some of its nodes under another parent.
    const same = entry.placedX === x && entry.placedY === cy && entry.placedDirection === entry.direction;
    const previous = entry.placedCall === call - 1;
    entry.placedCall = call;
    if (same && previous) continue;
    entry.placedX = x;
    entry.placedY = cy;
    entry.placedDirection = entry.direction;
    // Where the node stands: its own manual position, or centred on its slot.
    // A box that stands where it stood is the same object as before, so a
    // drawing memoised on its box does not redraw it.
    const manual = hasManualPosition(node);
    const bx = manual ? (node.customX as number) : x;
    const by = manual
      ? (node.customY as number)
      : cy - (entry.h + entry.parts.visualTopExtra) / 2 + entry.parts.visualTopExtra;
    const last = entry.box;
    if (!last || last.x !== bx || last.y !== by || last.direction !== entry.direction) {
      entry.box = {
        x: bx,
        y: by,
        w: entry.w,
        h: entry.h,
        direction: entry.direction,
        visualTopExtra: entry.parts.visualTopExtra,
        subtreeH: entry.subtreeH,
        node,
        parts: entry.parts,
      };
      out.set(node.id, entry.box);
    }
    const children = visibleChildren(node);
    if (children.length === 0) continue;
    if (node === root) {
      const right = sideGroup(children, 'right');
      const left = sideGroup(children, 'left');
      placeGroup(right, groupHeight(right, known), entry, x, cy, 'right');
      placeGroup(left, groupHeight(left, known), entry, x, cy, 'left');
    } else {
      placeGroup(children, entry.childrenH, entry, x, cy, entry.direction);
    }
  }

  return out;
}
