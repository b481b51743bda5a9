import { hasManualPosition, type MapNode, type RootSide } from '../document';
import { mendIndex } from '../treeIndex';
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

/** A rectangle that holds every box of a node's visible subtree, date badges included. */
export interface SubtreeBounds {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

/**
 * Boxes by node id, every node after its descendants, the root last. A
 * layout made with a cache also tells where a subtree stands, so a drawing
 * of a large map skips branches out of view without walking them.
 */
export interface LayoutMap extends ReadonlyMap<string, LayoutBox> {
  /** Null when unknown (then the caller walks the subtree). */
  subtreeBounds?(node: MapNode): SubtreeBounds | null;
}

export type MeasureFn = (node: MapNode) => NodeParts;

interface Measured {
  parts: NodeParts;
  w: number;
  h: number;
  subtreeH: number;
  /** The box last made for this node, handed out again while it stands in the same place. */
  box: LayoutBox | null;
  /**
   * The subtree's rectangle relative to its slot (box left, centre line),
   * growing right. Growing left it is the same rectangle mirrored about the
   * box's centre, as every offset to a child mirrors.
   */
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
  /** A manual position somewhere in the subtree: its rectangle is not relative to the slot. */
  manual: boolean;
  /** The nodes of the visible subtree, the node itself included. */
  count: number;
  /** The live layout that last placed the node: its slot there (x, centre line, side). */
  placedBy: TreeLayout | null;
  slotX: number;
  slotY: number;
  direction: RootSide;
}

/**
 * What layouts of one map keep between edits. An edit copies only the path
 * to the node it changes, so every other node is the same object as before:
 * measures, subtree heights and subtree rectangles are kept by node
 * identity, and the index of the tree (node by id, and parent) is mended
 * only where the new tree has new objects. The index holds folded branches
 * too, so a fold or an unfold high in a large map mends only its path, not
 * the thousands of nodes below it. A position is a sum along
 * the path from the root, so a layout works positions out only for the
 * nodes asked for (the drawing asks for what is in view), and an edit costs
 * its changed path, not the map, however many followers it shifts.
 * Use one cache per measuring rule (picture sizes, attachment counts).
 */
export class LayoutCache {
  readonly measured = new WeakMap<MapNode, Measured>();
  /** The nodes of `current`'s tree by id, shown or inside a folded branch. */
  readonly nodeOf = new Map<string, MapNode>();
  readonly parentOf = new Map<string, MapNode | null>();
  current: TreeLayout | null = null;
}

const defaultMeasure: MeasureFn = (node) => measureNode(node);

const NO_CHILDREN: readonly MapNode[] = [];
const allChildren = (node: MapNode): readonly MapNode[] => node.children ?? NO_CHILDREN;

function visibleChildren(node: MapNode): MapNode[] {
  return node.collapsed ? [] : (node.children ?? []);
}

function groupHeight(group: readonly MapNode[], known: WeakMap<MapNode, Measured>): number {
  let total = 0;
  for (const n of group) total += (known.get(n) as Measured).subtreeH;
  return total + SIBLING_GAP * Math.max(0, group.length - 1);
}

// A subtree rectangle from relative sums can differ from the placed boxes in
// the last bit; a unit of slack keeps culling on the safe side.
const SLACK = 1;

/**
 * One layout of one tree. While it is its cache's latest, it reads the
 * cache's index and works out each position once, when first asked; once a
 * later layout has moved the cache on, it lays its own tree out afresh on
 * first use, so an older layout never shows a newer tree.
 */
class TreeLayout implements LayoutMap {
  private frozen: LayoutMap | null = null;
  private ordered: LayoutBox[] | null = null;
  private pairs: [string, LayoutBox][] | null = null;

  constructor(
    private readonly cache: LayoutCache,
    readonly root: MapNode,
    readonly x0: number,
    readonly y0: number,
    private readonly measure: MeasureFn,
  ) {}

  get [Symbol.toStringTag](): string {
    return 'LayoutMap';
  }

  private live(): boolean {
    return this.frozen === null && this.cache.current === this;
  }

  private own(): LayoutMap {
    if (this.frozen) return this.frozen;
    // Boxes the cache still holds for the same node in the same place are
    // handed out again, as a live layout would have.
    const frozen = new Map<string, LayoutBox>();
    for (const [id, box] of layoutTree(this.root, this.x0, this.y0, this.measure)) {
      const kept = this.cache.measured.get(box.node)?.box;
      const same = kept && kept.x === box.x && kept.y === box.y && kept.direction === box.direction;
      frozen.set(id, same ? kept : box);
    }
    this.frozen = frozen;
    return frozen;
  }

  /** Places the visible children of a placed node, exactly as the stacking rule reads. */
  private placeChildren(node: MapNode, parent: Measured): void {
    const children = visibleChildren(node);
    if (children.length === 0) return;
    if (node === this.root) {
      this.placeGroup(
        children.filter((c) => c.side !== 'left'),
        parent,
        'right',
      );
      this.placeGroup(
        children.filter((c) => c.side === 'left'),
        parent,
        'left',
      );
    } else {
      this.placeGroup(children, parent, parent.direction);
    }
  }

  private placeGroup(kids: MapNode[], parent: Measured, direction: RootSide): void {
    const known = this.cache.measured;
    let top = parent.slotY - groupHeight(kids, known) / 2;
    for (const kid of kids) {
      const entry = known.get(kid) as Measured;
      const x = direction === 'right' ? parent.slotX + parent.w + LEVEL_GAP : parent.slotX - entry.w - LEVEL_GAP;
      this.place(kid, entry, x, top + entry.subtreeH / 2, direction);
      top += entry.subtreeH + SIBLING_GAP;
    }
  }

  private place(node: MapNode, entry: Measured, x: number, cy: number, direction: RootSide): void {
    let bx = x;
    let by = cy - (entry.h + entry.parts.visualTopExtra) / 2 + entry.parts.visualTopExtra;
    if (hasManualPosition(node)) {
      bx = node.customX as number;
      by = node.customY as number;
    }
    // A box that stands where it stood is the same object as before, so a
    // drawing memoised on its box does not redraw it.
    let box = entry.box;
    if (!box || box.x !== bx || box.y !== by || box.direction !== direction) {
      box = {
        x: bx,
        y: by,
        w: entry.w,
        h: entry.h,
        direction,
        visualTopExtra: entry.parts.visualTopExtra,
        subtreeH: entry.subtreeH,
        node,
        parts: entry.parts,
      };
      entry.box = box;
    }
    entry.placedBy = this;
    entry.slotX = x;
    entry.slotY = cy;
    entry.direction = direction;
  }

  /** The node of this (live) layout's tree with this id, when it is shown (no folded node above it). */
  private shown(id: string): MapNode | undefined {
    const { nodeOf, parentOf, measured } = this.cache;
    const node = nodeOf.get(id);
    if (!node) return undefined;
    // Up to the first node this layout has placed: those are shown.
    for (let n = node; measured.get(n)?.placedBy !== this;) {
      const parent = parentOf.get(n.id);
      if (!parent) break;
      if (parent.collapsed) return undefined;
      n = parent;
    }
    return node;
  }

  /** The entry of a shown node of this (live) layout's tree, placed: its ancestors first, from the root down. */
  private placing(id: string): Measured | undefined {
    const { parentOf, measured } = this.cache;
    const node = this.shown(id);
    if (!node) return undefined;
    const entry = measured.get(node) as Measured;
    if (entry.placedBy === this) return entry;
    const chain: MapNode[] = [];
    let top: MapNode | undefined = node;
    while (top && (measured.get(top) as Measured).placedBy !== this) {
      chain.push(top);
      top = parentOf.get(top.id) ?? undefined;
    }
    if (!top) {
      const root = chain.pop() as MapNode;
      this.place(root, measured.get(root) as Measured, this.x0, this.y0, 'right');
      top = root;
    }
    for (let parent: MapNode | undefined = top; parent; parent = chain.pop()) {
      this.placeChildren(parent, measured.get(parent) as Measured);
    }
    return entry;
  }

  /** Places every node, from the root down, and answers the boxes in layout order. */
  private placeAll(): LayoutBox[] {
    const measured = this.cache.measured;
    const rootEntry = measured.get(this.root) as Measured;
    if (rootEntry.placedBy !== this) this.place(this.root, rootEntry, this.x0, this.y0, 'right');
    // Children pushed in list order pop right to left: reversed, the visits
    // are post-order in list order (every node after its descendants).
    const out: LayoutBox[] = [];
    const stack: MapNode[] = [this.root];
    while (stack.length > 0) {
      const node = stack.pop() as MapNode;
      const entry = measured.get(node) as Measured;
      out.push(entry.box as LayoutBox);
      const children = visibleChildren(node);
      if (children.length === 0) continue;
      // Children are placed together, so one tells for all.
      if ((measured.get(children[0] as MapNode) as Measured).placedBy !== this) this.placeChildren(node, entry);
      for (const child of children) stack.push(child);
    }
    return out.reverse();
  }

  get size(): number {
    return this.live() ? (this.cache.measured.get(this.root) as Measured).count : this.own().size;
  }

  get(id: string): LayoutBox | undefined {
    return this.live() ? (this.placing(id)?.box ?? undefined) : this.own().get(id);
  }

  has(id: string): boolean {
    return this.live() ? this.shown(id) !== undefined : this.own().has(id);
  }

  subtreeBounds(node: MapNode): SubtreeBounds | null {
    // The root's children grow both ways: its rectangle is the whole map's.
    if (!this.live() || node === this.root || this.shown(node.id) !== node) return null;
    const entry = this.cache.measured.get(node) as Measured;
    if (entry.manual) return null;
    this.placing(node.id);
    const right = entry.direction === 'right';
    return {
      minX: entry.slotX + (right ? entry.minX : entry.w - entry.maxX) - SLACK,
      minY: entry.slotY + entry.minY - SLACK,
      maxX: entry.slotX + (right ? entry.maxX : entry.w - entry.minX) + SLACK,
      maxY: entry.slotY + entry.maxY + SLACK,
    };
  }

  private boxList(): LayoutBox[] {
    if (this.ordered) return this.ordered;
    if (!this.live()) return [...this.own().values()];
    this.ordered = this.placeAll();
    return this.ordered;
  }

  // Hit testing walks the pairs at every pointer move: they are made once.
  private pairList(): [string, LayoutBox][] {
    this.pairs ??= this.boxList().map((box) => [box.node.id, box]);
    return this.pairs;
  }

  [Symbol.iterator](): MapIterator<[string, LayoutBox]> {
    return this.pairList()[Symbol.iterator]();
  }

  entries(): MapIterator<[string, LayoutBox]> {
    return this.pairList()[Symbol.iterator]();
  }

  keys(): MapIterator<string> {
    const ids = this.boxList().map((box) => box.node.id);
    return ids[Symbol.iterator]();
  }

  values(): MapIterator<LayoutBox> {
    return this.boxList()[Symbol.iterator]();
  }

  forEach(fn: (box: LayoutBox, id: string, map: ReadonlyMap<string, LayoutBox>) => void, thisArg?: unknown): void {
    for (const box of this.boxList()) fn.call(thisArg, box, box.node.id, this);
  }
}

/** Measures the nodes not seen before (after an edit: the changed path), children before parents. */
function measureNew(root: MapNode, known: WeakMap<MapNode, Measured>, measure: MeasureFn): void {
  if (known.has(root)) return;
  const fresh: MapNode[] = [];
  const stack: MapNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop() as MapNode;
    fresh.push(node);
    for (const child of visibleChildren(node)) if (!known.has(child)) stack.push(child);
  }
  for (let i = fresh.length - 1; i >= 0; i -= 1) {
    const node = fresh[i] as MapNode;
    const parts = measure(node);
    const size = nodeBoxSize(node, parts);
    const extra = parts.visualTopExtra;
    const own = size.h + extra;
    const kids = visibleChildren(node);
    let manual = hasManualPosition(node);
    let count = 1;
    // The rectangle of the box with its badge, then of each child's subtree
    // where the stacking rule puts it (growing right).
    const boxTop = -own / 2 + extra;
    let minX = 0;
    let minY = boxTop - extra;
    let maxX = size.w;
    let maxY = boxTop + size.h;
    const stacked = groupHeight(kids, known);
    let top = -stacked / 2;
    for (const kid of kids) {
      const k = known.get(kid) as Measured;
      manual ||= k.manual;
      count += k.count;
      const dx = size.w + LEVEL_GAP;
      const dy = top + k.subtreeH / 2;
      minX = Math.min(minX, dx + k.minX);
      minY = Math.min(minY, dy + k.minY);
      maxX = Math.max(maxX, dx + k.maxX);
      maxY = Math.max(maxY, dy + k.maxY);
      top += k.subtreeH + SIBLING_GAP;
    }
    known.set(node, {
      parts,
      w: size.w,
      h: size.h,
      subtreeH: kids.length === 0 ? own : Math.max(own, stacked),
      box: null,
      minX,
      minY,
      maxX,
      maxY,
      manual,
      count,
      placedBy: null,
      slotX: 0,
      slotY: 0,
      direction: 'right',
    });
  }
}

/**
 * Lays out the visible tree: sibling subtrees stacked, levels side by side,
 * the root's children split into a right and a left group. A manual position
 * moves only the node's own box; its subtree stays beside the computed slot.
 * Linear in the visible nodes on a first layout; with a cache, a relayout
 * visits only the nodes an edit made anew, and positions are worked out for
 * the nodes that are asked for.
 */
export function layoutTree(
  root: MapNode,
  x0 = 0,
  y0 = 0,
  measure: MeasureFn = defaultMeasure,
  cache: LayoutCache = new LayoutCache(),
): LayoutMap {
  const last = cache.current;
  if (last && last.root === root && last.x0 === x0 && last.y0 === y0) return last;
  // The index is kept by id: another root means another map.
  if (last && last.root.id !== root.id) {
    cache.nodeOf.clear();
    cache.parentOf.clear();
  }
  measureNew(root, cache.measured, measure);
  const { parentOf } = cache;
  mendIndex(root, cache.nodeOf, (node, parent) => void parentOf.set(node.id, parent), allChildren);
  const layout = new TreeLayout(cache, root, x0, y0, measure);
  cache.current = layout;
  return layout;
}
