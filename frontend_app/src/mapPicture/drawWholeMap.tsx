// A large map's canvas draws only the nodes near the view. A picture of the
// whole map draws every node into a drawing of its own, kept out of sight.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { Connections, Nodes, type LayoutMap, type MapNode, type RootSide } from '../map';

export interface WholeMapDrawing {
  svg: SVGSVGElement;
  dispose: () => void;
}

export interface WholeMapInput {
  tree: MapNode;
  layout: LayoutMap;
  hiddenSides?: Partial<Record<RootSide, boolean>>;
  /** The live drawing, for its font and look. */
  like?: SVGSVGElement | null;
}

export function drawWholeMap({ tree, layout, hiddenSides, like }: WholeMapInput): WholeMapDrawing {
  const host = document.createElement('div');
  // Laid out (the layers' boxes are measured) but never seen.
  host.style.cssText =
    'position:fixed;left:-100000px;top:0;width:1200px;height:800px;visibility:hidden;pointer-events:none';
  host.setAttribute('aria-hidden', 'true');
  (like?.parentElement ?? document.body).appendChild(host);
  const root = createRoot(host);
  flushSync(() =>
    root.render(
      <svg className={like?.getAttribute('class') ?? undefined} width="1200" height="800">
        <g className="mm-viewport">
          <Connections root={tree} layout={layout} hiddenSides={hiddenSides} />
          <Nodes root={tree} layout={layout} hiddenSides={hiddenSides} />
        </g>
      </svg>,
    ),
  );
  const svg = host.querySelector('svg') as SVGSVGElement;
  return {
    svg,
    dispose: () => {
      root.unmount();
      host.remove();
    },
  };
}
