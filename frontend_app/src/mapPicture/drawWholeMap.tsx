// A large map's canvas draws only the nodes near the view. A picture of the
// whole map draws it band by band into a drawing of its own, kept out of
// sight: one band's nodes at a time, so no single step holds the page.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { Connections, Nodes, type LayoutMap, type MapNode, type MapRect, type RootSide } from '../map';
import type { BandedDrawing } from './MapPictureRenderer';
import type { PictureBounds } from './pictureGeometry';

export interface WholeMapDrawing extends BandedDrawing {
  dispose: () => void;
}

export interface WholeMapInput {
  tree: MapNode;
  layout: LayoutMap;
  hiddenSides?: Partial<Record<RootSide, boolean>>;
  /** The live drawing, for its font and look. */
  like: SVGSVGElement;
}

// Date badges stand this far above a node's box (the node layer's own allowance); a band's area grows
// by it on every side, so a node that only reaches into the band is drawn in it too.
const ABOVE_BOX = 40;

/** The drawn nodes' boxes: collapsed branches and hidden root sides are not drawn. */
function drawnEdges(tree: MapNode, layout: LayoutMap, hiddenSides: WholeMapInput['hiddenSides']) {
  const xs: number[] = [];
  const ys: number[] = [];
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  const stack = [tree];
  while (stack.length > 0) {
    const node = stack.pop() as MapNode;
    const box = layout.get(node.id);
    if (!box) continue;
    xs.push(box.x);
    ys.push(box.y);
    x0 = Math.min(x0, box.x);
    y0 = Math.min(y0, box.y - box.visualTopExtra);
    x1 = Math.max(x1, box.x + box.w);
    y1 = Math.max(y1, box.y + box.h);
    if (node.collapsed) continue;
    for (const child of node.children ?? []) {
      if (node === tree && hiddenSides?.[child.side === 'left' ? 'left' : 'right']) continue;
      stack.push(child);
    }
  }
  const bounds: PictureBounds | null = xs.length > 0 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : null;
  const byValue = (a: number, b: number) => a - b;
  return { starts: { x: xs.sort(byValue), y: ys.sort(byValue) }, bounds };
}

export function drawWholeMap({ tree, layout, hiddenSides, like }: WholeMapInput): WholeMapDrawing {
  const host = document.createElement('div');
  // Never seen, never laid out for measuring: the bounds come from the layout.
  host.style.cssText =
    'position:fixed;left:-100000px;top:0;width:1200px;height:800px;visibility:hidden;pointer-events:none';
  host.setAttribute('aria-hidden', 'true');
  (like.parentElement ?? document.body).appendChild(host);
  const root = createRoot(host);
  const { starts, bounds } = drawnEdges(tree, layout, hiddenSides);
  const draw = (area: MapRect): SVGSVGElement => {
    const grown = {
      x: area.x - ABOVE_BOX,
      y: area.y - ABOVE_BOX,
      w: area.w + 2 * ABOVE_BOX,
      h: area.h + 2 * ABOVE_BOX,
    };
    flushSync(() =>
      root.render(
        <svg className={like.getAttribute('class') ?? undefined} width="1200" height="800">
          <g className="mm-viewport">
            <Connections root={tree} layout={layout} hiddenSides={hiddenSides} visibleArea={grown} />
            <Nodes root={tree} layout={layout} hiddenSides={hiddenSides} visibleArea={grown} />
          </g>
        </svg>,
      ),
    );
    return host.querySelector('svg') as SVGSVGElement;
  };
  return {
    bounds,
    starts,
    draw,
    like,
    dispose: () => {
      root.unmount();
      host.remove();
    },
  };
}
