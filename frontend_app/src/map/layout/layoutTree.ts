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
}

const defaultMeasure: MeasureFn = (node) => measureNode(node);

function visibleChildren(node: MapNode): MapNode[] {
  return node.collapsed ? [] : (node.children ?? []);
}

function groupHeight(group: readonly LayoutBox[]): number {
  let total = 0;
  for (const b of group) total += b.subtreeH;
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

  const boxes = new Map<MapNode, LayoutBox>();
  const known = cache.measured;
  for (const node of order) {
    let entry = known.get(node);
    if (!entry) {
      const parts = measure(node);
      const size = nodeBoxSize(node, parts);
      const own = size.h + parts.visualTopExtra;
      const kids = visibleChildren(node).map((c) => boxes.get(c) as LayoutBox);
      const subtreeH = kids.length === 0 ? own : Math.max(own, groupHeight(kids));
      entry = { parts, w: size.w, h: size.h, subtreeH, box: null };
      known.set(node, entry);
    }
    boxes.set(node, {
      x: 0,
      y: 0,
      w: entry.w,
      h: entry.h,
      direction: 'right',
      visualTopExtra: entry.parts.visualTopExtra,
      subtreeH: entry.subtreeH,
      node,
      parts: entry.parts,
    });
  }

  const placeGroup = (group: MapNode[], parentBox: LayoutBox, x: number, cy: number, direction: RootSide) => {
    const kids = group.map((c) => boxes.get(c) as LayoutBox);
    let top = cy - groupHeight(kids) / 2;
    for (const kid of kids) {
      const cx = direction === 'right' ? x + parentBox.w + LEVEL_GAP : x - kid.w - LEVEL_GAP;
      pending.push([kid, cx, top + kid.subtreeH / 2, direction]);
      top += kid.subtreeH + SIBLING_GAP;
    }
  };

  const pending: Array<[LayoutBox, number, number, RootSide]> = [[boxes.get(root) as LayoutBox, x0, y0, 'right']];
  while (pending.length > 0) {
    const [box, x, cy, direction] = pending.pop() as [LayoutBox, number, number, RootSide];
    const node = box.node;
    box.direction = direction;
    if (hasManualPosition(node)) {
      box.x = node.customX as number;
      box.y = node.customY as number;
    } else {
      box.x = x;
      box.y = cy - (box.h + box.visualTopExtra) / 2 + box.visualTopExtra;
    }
    const children = visibleChildren(node);
    if (children.length === 0) continue;
    if (node === root) {
      placeGroup(
        children.filter((c) => c.side !== 'left'),
        box,
        x,
        cy,
        'right',
      );
      placeGroup(
        children.filter((c) => c.side === 'left'),
        box,
        x,
        cy,
        'left',
      );
    } else {
      placeGroup(children, box, x, cy, direction);
    }
  }

  // A box that stands where it stood is the same object as before, so a
  // drawing memoised on its box does not redraw it.
  const out: LayoutMap = new Map();
  for (const node of order) {
    const box = boxes.get(node) as LayoutBox;
    const entry = known.get(node) as Measured;
    const last = entry.box;
    if (last && last.x === box.x && last.y === box.y && last.direction === box.direction) {
      out.set(node.id, last);
    } else {
      entry.box = box;
      out.set(node.id, box);
    }
  }
  return out;
}
