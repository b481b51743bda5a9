// A large map's canvas draws only the nodes near the view. A picture of the
// whole map paints it from the layout straight onto the picture's canvas: the
// connection layer, then the nodes, a part at a time, with a turn for the
// page between parts.
import {
  BADGE_ICONS,
  connectionSegments,
  lookupIcon,
  mapPaintOrder,
  paintMapConnections,
  paintMapNode,
  safePictureUrl,
  type IconDrawing,
  type LayoutMap,
  type MapNode,
  type MapPaintContext,
  type PaintedPicture,
  type RootSide,
} from '../../map';
import { iconShapes } from './iconShapes';
import type { PictureBounds } from './pictureGeometry';
import { resolveCssVariables } from './resolveCssVariables';

/** Nodes painted between two turns of the page: each part's drawing and rasterising stays well under a tenth of a second. */
export const PART_NODES = 400;
/** Connections stroked between two turns of the page. */
export const PART_CURVES = 2000;

export interface WholeMapDrawing {
  /** The drawn nodes' extent in map units, date badges included; null for an empty map. */
  bounds: PictureBounds | null;
  /** The live drawing, for its font. */
  like: SVGSVGElement;
  /**
   * Paints the map onto `ctx`, whose transform takes map units to the
   * picture; `pause` runs between parts.
   */
  paint: (
    ctx: CanvasRenderingContext2D,
    colourOf: (name: string) => string,
    pause: () => Promise<void>,
  ) => Promise<void>;
  dispose: () => void;
}

export interface WholeMapInput {
  tree: MapNode;
  layout: LayoutMap;
  hiddenSides?: Partial<Record<RootSide, boolean>>;
  /** The live drawing, for its font and look. */
  like: SVGSVGElement;
}

/** The drawn nodes' extent: collapsed branches and hidden root sides are not drawn. */
function drawnBounds(order: readonly MapNode[], layout: LayoutMap): PictureBounds | null {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const node of order) {
    const box = layout.get(node.id);
    if (!box) continue;
    x0 = Math.min(x0, box.x);
    y0 = Math.min(y0, box.y - box.visualTopExtra);
    x1 = Math.max(x1, box.x + box.w);
    y1 = Math.max(y1, box.y + box.h);
  }
  return x0 <= x1 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : null;
}

function decodePicture(url: string, document: Document): Promise<PaintedPicture | null> {
  const image = document.createElement('img');
  image.src = url;
  return image.decode().then(
    () => ({ image, width: image.naturalWidth, height: image.naturalHeight }),
    () => null,
  );
}

/** Every node's thumbnail decoded once, whichever nodes share it. */
async function decodePictures(order: readonly MapNode[], layout: LayoutMap, document: Document) {
  const urls = new Set<string>();
  for (const node of order) {
    const thumb = safePictureUrl(layout.get(node.id)?.parts.image?.thumb);
    if (thumb) urls.add(thumb);
  }
  const decoded = await Promise.all([...urls].map(async (url) => [url, await decodePicture(url, document)] as const));
  return new Map(decoded);
}

export function drawWholeMap({ tree, layout, hiddenSides, like }: WholeMapInput): WholeMapDrawing {
  const order = mapPaintOrder(tree, layout, hiddenSides);
  const document = like.ownerDocument;
  const paint = async (
    ctx: CanvasRenderingContext2D,
    colourOf: (name: string) => string,
    pause: () => Promise<void>,
  ): Promise<void> => {
    const drawings = new Set<IconDrawing>(BADGE_ICONS);
    for (const node of order)
      for (const name of node.icons ?? []) {
        const drawing = lookupIcon(name);
        if (drawing) drawings.add(drawing);
      }
    const icons = iconShapes([...drawings], document);
    const pictures = await decodePictures(order, layout, document);
    const colours = new Map<string, string>();
    const p: MapPaintContext = {
      ctx,
      colour: (value) => {
        let resolved = colours.get(value);
        if (resolved === undefined) {
          resolved = value.includes('var(') ? resolveCssVariables(value, colourOf) : value;
          colours.set(value, resolved);
        }
        return resolved;
      },
      fontFamily: (like.isConnected ? getComputedStyle(like).fontFamily : '') || 'sans-serif',
      icon: (drawing) => icons.get(drawing) ?? null,
      picture: (url) => pictures.get(url) ?? null,
    };
    // Each step its own turn: working out every curve of a large map takes a while on its own.
    await pause();
    const curves = connectionSegments(tree, layout, { hiddenSides });
    await pause();
    for (let i = 0; i < curves.length; i += PART_CURVES) {
      paintMapConnections(p, curves.slice(i, i + PART_CURVES));
      await pause();
    }
    for (let i = 0; i < order.length; i += PART_NODES) {
      for (const node of order.slice(i, i + PART_NODES)) {
        const box = layout.get(node.id);
        if (box) paintMapNode(p, node, box, tree, hiddenSides);
      }
      await pause();
    }
  };
  return { bounds: drawnBounds(order, layout), like, paint, dispose: () => {} };
}
