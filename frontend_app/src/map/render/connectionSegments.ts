import { type MapNode, type RootSide } from '../document';
import { edgePath } from '../layout/edgePath';
import type { LayoutBox, LayoutMap, SubtreeBounds } from '../layout/layoutTree';
import type { MapRect } from './Nodes';
import { nodeColour } from '../../shared';
import { CONNECTION_COLOUR } from './paint';

export interface ConnectionSegment {
  key: string;
  parentId: string;
  childId: string;
  d: string;
  /** The rectangle between the curve's ends, which holds the curve. */
  span: MapRect;
  colour: string;
  faded: boolean;
}

export interface ConnectionOptions {
  hiddenSides?: Partial<Record<RootSide, boolean>>;
  /** The focused branch; connections with both ends outside it fade. Empty or null: no focus. */
  focusSet?: ReadonlySet<string> | null;
  /** Only the curves whose ends' span meets this area (a large map draws what is in or near the view). */
  visibleArea?: MapRect | null;
}

function spanMeets(a: LayoutBox, b: LayoutBox, area: MapRect): boolean {
  const left = Math.min(a.x, b.x);
  const right = Math.max(a.x + a.w, b.x + b.w);
  const top = Math.min(a.y, b.y);
  const bottom = Math.max(a.y + a.h, b.y + b.h);
  return left < area.x + area.w && right > area.x && top < area.y + area.h && bottom > area.y;
}

function boundsMeet(b: SubtreeBounds, area: MapRect): boolean {
  return b.minX < area.x + area.w && b.maxX > area.x && b.minY < area.y + area.h && b.maxY > area.y;
}

export function rootSideOf(child: MapNode): RootSide {
  return child.side === 'left' ? 'left' : 'right';
}

/** Every visible parent–child curve, parents before children, with its inherited colour. */
export function connectionSegments(
  root: MapNode,
  layout: LayoutMap,
  options: ConnectionOptions = {},
): ConnectionSegment[] {
  const focus = options.focusSet && options.focusSet.size > 0 ? options.focusSet : null;
  const area = options.visibleArea ?? null;
  const out: ConnectionSegment[] = [];
  // Two parallel stacks instead of a pair per node: a large map walks every node at each change.
  const nodes: MapNode[] = [root];
  const colours: (string | null)[] = [nodeColour(root.color)];
  while (nodes.length > 0) {
    const parent = nodes.pop() as MapNode;
    const inherited = colours.pop() as string | null;
    if (parent.collapsed) continue;
    const p = layout.get(parent.id);
    if (!p) continue;
    const children = parent.children ?? [];
    const first = nodes.length;
    for (const child of children) {
      if (parent === root && options.hiddenSides?.[rootSideOf(child)]) continue;
      const c = layout.get(child.id);
      if (!c) continue;
      const own = nodeColour(child.color);
      const colour = own ?? inherited;
      // Every curve below the child lies within its subtree's rectangle.
      const below = area ? layout.subtreeBounds?.(child) : null;
      if (!below || boundsMeet(below, area as MapRect)) {
        nodes.push(child);
        colours.push(colour);
      }
      // The walk goes on below a curve out of view (colours are inherited); only its path is skipped.
      if (area && !spanMeets(p, c, area)) continue;
      const left = c.x + c.w / 2 < p.x + p.w / 2;
      const x1 = left ? p.x : p.x + p.w;
      const x2 = left ? c.x + c.w : c.x;
      const y1 = p.y + p.h / 2;
      const y2 = c.y + c.h / 2;
      out.push({
        key: `${parent.id}->${child.id}`,
        parentId: parent.id,
        childId: child.id,
        d: edgePath(x1, y1, x2, y2),
        span: { x: Math.min(x1, x2), y: Math.min(y1, y2), w: Math.abs(x2 - x1), h: Math.abs(y2 - y1) },
        colour: colour ?? CONNECTION_COLOUR,
        faded: focus !== null && !focus.has(parent.id) && !focus.has(child.id),
      });
    }
    // Children were pushed in list order; reversed, they pop in list order.
    for (let i = first, j = nodes.length - 1; i < j; i += 1, j -= 1) {
      const n = nodes[i] as MapNode;
      nodes[i] = nodes[j] as MapNode;
      nodes[j] = n;
      const k = colours[i] as string | null;
      colours[i] = colours[j] as string | null;
      colours[j] = k;
    }
  }
  return out;
}
