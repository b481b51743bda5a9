// Copies of a node's picture drawn from its full file when it is shown
// larger than its thumbnail.
import { PICTURE_TEXTS } from './messages';
import { browserCanvas, renderPictureCanvas, type CanvasEnvironment } from './pictureCanvas';

export const SHARPER_QUALITY = 0.85;

/** The key of a sharper copy: the file and the pixels it is drawn at (twice the drawn size at most). */
export function sharperCopyKey(attachmentId: string, drawnW: number, drawnH: number, pixelRatio?: number): string {
  const ratio = Math.min(2, pixelRatio && pixelRatio > 0 ? pixelRatio : 1);
  return `${attachmentId}@${Math.ceil(Math.max(drawnW, drawnH) * ratio)}`;
}

/** Pixels of a key made by `sharperCopyKey`. */
export function sharperCopyPixels(key: string): number {
  return Number(key.slice(key.lastIndexOf('@') + 1));
}

export async function makeSharperCopy(
  picture: Blob,
  px: number,
  env: CanvasEnvironment = browserCanvas,
  createUrl: (blob: Blob) => string = (blob) => URL.createObjectURL(blob),
): Promise<string> {
  const canvas = await renderPictureCanvas(picture, px, env);
  const blob = await new Promise<Blob | null>((done) => canvas.toBlob(done, 'image/webp', SHARPER_QUALITY));
  // Shown on this screen only, so a PNG from a web view without WebP will do; anything else will not.
  if (!blob || !blob.type.startsWith('image/')) throw new Error(PICTURE_TEXTS.encodeFailed);
  return createUrl(blob);
}
