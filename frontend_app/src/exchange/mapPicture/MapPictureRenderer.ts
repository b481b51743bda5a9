// The whole map as one raster picture, at zoom 1 and independent of the
// view: a copy of the canvas's vector drawing, moved so its content sits
// inside the margin, its colours resolved, its pictures embedded, drawn
// scaled onto a canvas, with the badges on top. A map too large for the
// canvas to draw whole is painted from its layout instead (drawWholeMap).
import { badgeDate, drawBadges, infoBadgeText } from './badges';
import type { WholeMapDrawing } from './drawWholeMap';
import { PICTURE_ERRORS } from './messages';
import {
  BADGE_STRIP,
  FALLBACK_SIZE,
  PICTURE_MARGIN,
  PIXEL_BUDGET,
  SCALE_LIMIT,
  SIDE_LIMIT,
  pictureScale,
  pictureSize,
  unionOfBoxes,
  type PictureBounds,
} from './pictureGeometry';
import { resolveCssVariables, rootColourValues } from './resolveCssVariables';

const SVG_NS = 'http://www.w3.org/2000/svg';
const XLINK_NS = 'http://www.w3.org/1999/xlink';
const DEFAULT_BACKGROUND = '#0f172a';

function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(blob);
  });
}

function imageAddress(image: Element): string {
  return image.getAttribute('href') ?? image.getAttributeNS(XLINK_NS, 'href') ?? '';
}

function setImageAddress(image: Element, address: string): void {
  image.setAttribute('href', address);
  if (image.hasAttributeNS(XLINK_NS, 'href')) image.setAttributeNS(XLINK_NS, 'xlink:href', address);
}

/**
 * Object URLs mean nothing inside a picture drawn from text: their bytes go
 * in as data URLs. A picture whose blob cannot be read falls back to its
 * thumbnail, or is left out.
 */
async function embedImages(copy: SVGSVGElement): Promise<void> {
  const images = Array.from(copy.querySelectorAll('image'));
  await Promise.all(
    images.map(async (image) => {
      const glyph = image.getAttribute('data-glyph');
      image.removeAttribute('data-glyph');
      const address = imageAddress(image);
      if (!address.startsWith('blob:')) return;
      try {
        const response = await fetch(address);
        if (!response.ok) throw new Error(String(response.status));
        setImageAddress(image, await readAsDataUrl(await response.blob()));
      } catch {
        if (glyph) setImageAddress(image, glyph);
        else image.remove();
      }
    }),
  );
}

function layerBox(drawing: SVGSVGElement, className: string): PictureBounds | null {
  const layer = drawing.querySelector(`g.${className}`);
  if (!layer || !('getBBox' in layer)) return null;
  try {
    const box = (layer as SVGGraphicsElement).getBBox();
    return { x: box.x, y: box.y, width: box.width, height: box.height };
  } catch {
    return null;
  }
}

function contentBounds(drawing: SVGSVGElement): PictureBounds | null {
  return unionOfBoxes(
    [layerBox(drawing, 'mm-connections'), layerBox(drawing, 'mm-nodes')].filter((b): b is PictureBounds => b !== null),
  );
}

function displayedSize(drawing: SVGSVGElement): { width: number; height: number } | null {
  const rect = drawing.getBoundingClientRect();
  return rect.width > 0 && rect.height > 0 ? { width: rect.width, height: rect.height } : null;
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(PICTURE_ERRORS.svgRenderFailed));
    image.src = url;
  });
}

/**
 * A self-contained copy of the drawing as SVG text of `width` × `height` map
 * units: its HTML fragments removed, its pictures embedded, the content moved
 * inside the margin.
 */
async function svgText(
  drawing: SVGSVGElement,
  bounds: PictureBounds | null,
  width: number,
  height: number,
  colourOf: (name: string) => string,
): Promise<string> {
  const copy = drawing.cloneNode(true) as SVGSVGElement;
  for (const fragment of Array.from(copy.querySelectorAll('foreignObject'))) fragment.remove();
  await embedImages(copy);
  if (bounds) {
    const group = Array.from(copy.children).find((child) => child.localName === 'g');
    group?.setAttribute('transform', `translate(${PICTURE_MARGIN - bounds.x}, ${PICTURE_MARGIN - bounds.y})`);
  }
  copy.setAttribute('width', String(width));
  copy.setAttribute('height', String(height));
  copy.setAttribute('viewBox', `0 0 ${width} ${height}`);
  const font = drawing.isConnected ? getComputedStyle(drawing).fontFamily : '';
  if (font) copy.setAttribute('font-family', font);
  copy.removeAttribute('class');
  let text = new XMLSerializer().serializeToString(copy);
  if (!/^<svg[^>]*\sxmlns=/.test(text)) text = text.replace(/^<svg/, `<svg xmlns="${SVG_NS}"`);
  return resolveCssVariables(text, colourOf);
}

/**
 * A turn of the event loop, so input and frames go first between parts. A
 * message, not a timer: nested timers wait at least 4 ms each.
 */
function yieldToPage(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/** The live drawing, or a large map painted from its layout. */
export type PictureDrawing = SVGSVGElement | WholeMapDrawing;

export interface PictureOptions {
  /** The variables' values; the document root's computed style by default. */
  colourOf?: (name: string) => string;
  /** The brand badge's text; the build's site address by default. */
  siteAddress?: string;
}

export class MapPictureRenderer {
  static readonly MARGIN = PICTURE_MARGIN;
  static readonly BOTTOM_STRIP = BADGE_STRIP;
  static readonly PIXEL_BUDGET = PIXEL_BUDGET;
  static readonly SIDE_LIMIT = SIDE_LIMIT;
  static readonly SCALE_LIMIT = SCALE_LIMIT;

  /** The picture's size in map units and its scale, before anything is drawn. */
  static pictureSizeOf(drawing: PictureDrawing): { width: number; height: number; scale: number } {
    const painted = 'paint' in drawing ? drawing : null;
    const live = painted ? painted.like : (drawing as SVGSVGElement);
    const bounds = painted ? painted.bounds : contentBounds(live);
    const size = pictureSize(bounds, bounds ? null : (displayedSize(live) ?? FALLBACK_SIZE));
    return { ...size, scale: pictureScale(size.width, size.height) };
  }

  /** The drawing as self-contained SVG text of the given size, in map units. */
  static async pictureSvg(
    drawing: SVGSVGElement,
    colourOf: (name: string) => string,
  ): Promise<{ text: string; width: number; height: number }> {
    const bounds = contentBounds(drawing);
    const { width, height } = pictureSize(bounds, bounds ? null : (displayedSize(drawing) ?? FALLBACK_SIZE));
    const text = await svgText(drawing, bounds, width, height, colourOf);
    return { text, width, height };
  }

  /** The whole map as a raster canvas, with the badges; `date` is an ISO time. */
  static async renderMapPicture(
    drawing: PictureDrawing,
    versionLabel: string | null | undefined,
    date: string | null | undefined,
    options: PictureOptions = {},
  ): Promise<HTMLCanvasElement> {
    const painted = 'paint' in drawing ? drawing : null;
    const live = painted ? painted.like : (drawing as SVGSVGElement);
    const colourOf = options.colourOf ?? rootColourValues(live.ownerDocument);
    const whole = painted ? null : await MapPictureRenderer.pictureSvg(live, colourOf);
    const size = whole ?? pictureSize(painted?.bounds ?? null, displayedSize(live) ?? FALLBACK_SIZE);
    const s = pictureScale(size.width, size.height);
    const canvas = live.ownerDocument.createElement('canvas');
    canvas.width = Math.round(size.width * s);
    canvas.height = Math.round(size.height * s);
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error(PICTURE_ERRORS.noContext);
    ctx.fillStyle = colourOf('--mm-canvas-bg').trim() || DEFAULT_BACKGROUND;
    ctx.fillRect(0, 0, canvas.width, canvas.height);

    if (whole) {
      const picture = await loadImage(`data:image/svg+xml;charset=utf-8,${encodeURIComponent(whole.text)}`);
      ctx.save();
      ctx.scale(s, s);
      ctx.drawImage(picture, 0, 0, whole.width, whole.height);
      ctx.restore();
    } else if (painted?.bounds) {
      const bounds = painted.bounds;
      ctx.save();
      ctx.scale(s, s);
      ctx.translate(PICTURE_MARGIN - bounds.x, PICTURE_MARGIN - bounds.y);
      await painted.paint(ctx, colourOf, async () => {
        // Reading a pixel rasterises what was painted so far: each part's
        // pixels are made in its own turn, not all at once at the end.
        ctx.getImageData(0, 0, 1, 1);
        await yieldToPage();
      });
      ctx.restore();
    }

    drawBadges(ctx, canvas.width, canvas.height, s, infoBadgeText(versionLabel, badgeDate(date)), options.siteAddress);
    return canvas;
  }
}
