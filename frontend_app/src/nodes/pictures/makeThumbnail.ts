// The small picture a node keeps inside the map document.
import type { NodeImage } from '../../map';
import { PICTURE_TEXTS } from './messages';
import { browserCanvas, dataUrlType, renderPictureCanvas, type CanvasEnvironment } from './pictureCanvas';

export const THUMB_TARGET = 64;
export const THUMB_QUALITIES: readonly number[] = [0.7, 0.5, 0.35];
/** Data URL characters a thumbnail may take, so that many pictures keep the document small. */
export const THUMB_LIMIT = 8192;

export type Thumbnail = Pick<NodeImage, 'thumb' | 'w' | 'h'>;

/**
 * Encodes at each quality in turn and keeps the first data URL within the
 * limit. The type the canvas answers is checked: a web view without a WebP
 * encoder hands back PNG, which ignores the quality, so the steps are run
 * again as JPEG, whose size the quality does control. When nothing fits, the
 * last step's picture is kept.
 */
export function encodeWithinBudget(encode: (type: string, quality: number) => string, limit = THUMB_LIMIT): string {
  let last = '';
  for (const type of ['image/webp', 'image/jpeg']) {
    for (const quality of THUMB_QUALITIES) {
      const url = encode(type, quality);
      if (dataUrlType(url) !== type) break;
      last = url;
      if (url.length <= limit) return url;
    }
    if (last !== '') return last;
  }
  // Neither encoder is there: the canvas's own PNG is what remains.
  const png = encode('image/png', 1);
  if (dataUrlType(png) !== 'image/png') throw new Error(PICTURE_TEXTS.encodeFailed);
  return png;
}

export async function makeThumbnail(file: Blob, env: CanvasEnvironment = browserCanvas): Promise<Thumbnail> {
  const canvas = await renderPictureCanvas(file, THUMB_TARGET, env);
  let thumb: string;
  try {
    thumb = encodeWithinBudget((type, quality) => canvas.toDataURL(type, quality));
  } catch {
    throw new Error(PICTURE_TEXTS.encodeFailed);
  }
  return { thumb, w: canvas.width, h: canvas.height };
}
