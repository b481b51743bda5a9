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
  /** The box last placed for this node, handed out again while it stands in the same place. */
  box: LayoutBox | null;
  // Where the current layout places the node (scratch of one layoutTree call).
  x: number;
  y: number;
  /** The centre line of the slot its parent gives it, and its side. */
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
  // right to left; reversed, that is exactly post-order in list order.
  const order: MapNode[] = [];
  const stack: MapNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop() as MapNode;
    order.push(node);
    for (const child of visibleChildren(node)) stack.push(child);
  }
  order.reverse();

  // Measuring: only nodes not seen before (a changed path after an edit).
  // Everything is kept on the node's cache entry, so a relayout allocates
  // nothing for the nodes an edit did not touch.
  const known = cache.measured;
  cache.calls += 1;
  const call = cache.calls;
  const entries: Measured[] = new Array(order.length);
  for (let i = 0; i < order.length; i += 1) {
    const node = order[i] as MapNode;
    let entry = known.get(node);
    if (!entry) {
      const parts = measure(node);
      const size = nodeBoxSize(node, parts);
      const own = size.h + parts.visualTopExtra;
      const kids = visibleChildren(node);
      const subtreeH = kids.length === 0 ? own : Math.max(own, groupHeight(kids, known));
      entry = {
        parts,
        w: size.w,
        h: size.h,
        subtreeH,
        box: null,
        x: 0,
        y: 0,
        slotX: 0,
        slotY: 0,
        direction: 'right',
        placedCall: -1,
        placedX: Number.NaN,
        placedY: Number.NaN,
        placedDirection: 'right',
      };
      known.set(node, entry);
    }
    entries[i] = entry;
  }

  const placing: MapNode[] = [root];
  const placeGroup = (group: MapNode[], parent: Measured, x: number, cy: number, direction: RootSide) => {
    let top = cy - groupHeight(group, known) / 2;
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
    if (hasManualPosition(node)) {
      entry.x = node.customX as number;
      entry.y = node.customY as number;
    } else {
      entry.x = x;
      entry.y = cy - (entry.h + entry.parts.visualTopExtra) / 2 + entry.parts.visualTopExtra;
    }
    const children = visibleChildren(node);
    if (children.length === 0) continue;
    if (node === root) {
      placeGroup(
        children.filter((c) => c.side !== 'left'),
        entry,
        x,
        cy,
        'right',
      );
      placeGroup(
        children.filter((c) => c.side === 'left'),
        entry,
        x,
        cy,
        'left',
      );
    } else {
      placeGroup(children, entry, x, cy, entry.direction);
    }
  }

  // A box that stands where it stood is the same object as before, so a
  // drawing memoised on its box does not redraw it.
  const out: LayoutMap = new Map();
  for (let i = 0; i < order.length; i += 1) {
    const node = order[i] as MapNode;
    const entry = entries[i] as Measured;
    const last = entry.box;
    if (last && last.x === entry.x && last.y === entry.y && last.direction === entry.direction) {
      out.set(node.id, last);
    } else {
      const box: LayoutBox = {
        x: entry.x,
        y: entry.y,
        w: entry.w,
        h: entry.h,
        direction: entry.direction,
        visualTopExtra: entry.parts.visualTopExtra,
        subtreeH: entry.subtreeH,
        node,
        parts: entry.parts,
      };
      entry.box = box;
      out.set(node.id, box);
    }
  }
  return out;
}
