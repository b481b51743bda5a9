// Drawing a picture onto a canvas of a chosen size: the crop rule shared by
// thumbnails and sharper copies, and the browser's decode, canvas and
// encoders behind one small interface that tests replace.
import { decodePicture, type DecodedPicture } from '../../shared';
import { PICTURE_TEXTS } from './messages';

/** Aspect ratios outside [1/3, 3] are cropped to these bounds, centred. */
export const MIN_ASPECT = 1 / 3;
export const MAX_ASPECT = 3;

export interface CropGeometry {
  /** The source rectangle taken from the picture. */
  sx: number;
  sy: number;
  sw: number;
  sh: number;
  /** The canvas size it is drawn at. */
  width: number;
  height: number;
}

/** The centred crop of a width × height picture and the canvas it is drawn on at `target`. */
export function cropGeometry(width: number, height: number, target: number): CropGeometry {
  const aspect = width / height;
  const clamped = Math.min(MAX_ASPECT, Math.max(MIN_ASPECT, aspect));
  let sw = width;
  let sh = height;
  if (aspect > clamped) sw = height * clamped;
  else if (aspect < clamped) sh = width / clamped;
  const factor = target / Math.max(sw, sh);
  const floor = Math.round((24 * target) / 64);
  return {
    sx: (width - sw) / 2,
    sy: (height - sh) / 2,
    sw,
    sh,
    width: Math.max(floor, Math.round(sw * factor)),
    height: Math.max(floor, Math.round(sh * factor)),
  };
}

/** The part of a canvas the picture code uses. */
export interface PictureCanvas {
  width: number;
  height: number;
  getContext(
    kind: '2d',
  ): Pick<CanvasRenderingContext2D, 'drawImage' | 'putImageData' | 'createImageData' | 'clearRect'> | null;
  toDataURL(type: string, quality?: number): string;
  toBlob(done: (blob: Blob | null) => void, type: string, quality?: number): void;
}

export interface CanvasEnvironment {
  decode(file: Blob): Promise<DecodedPicture>;
  createCanvas(width: number, height: number): PictureCanvas;
}

export const browserCanvas: CanvasEnvironment = {
  decode: decodePicture,
  createCanvas: (width, height) => {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    return canvas as unknown as PictureCanvas;
  },
};

/** The picture cropped and scaled for `target` pixels on its longer side; the decoded picture is always released. */
export async function renderPictureCanvas(
  file: Blob,
  target: number,
  env: CanvasEnvironment = browserCanvas,
): Promise<PictureCanvas> {
  const picture = await env.decode(file);
  try {
    if (!(picture.width > 0 && picture.height > 0)) throw new Error(PICTURE_TEXTS.canvasUnavailable);
    const crop = cropGeometry(picture.width, picture.height, target);
    const canvas = env.createCanvas(crop.width, crop.height);
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error(PICTURE_TEXTS.canvasUnavailable);
    ctx.drawImage(picture.image, crop.sx, crop.sy, crop.sw, crop.sh, 0, 0, crop.width, crop.height);
    return canvas;
  } finally {
    picture.close();
  }
}

/** The type a data URL really holds ("image/png" for "data:image/png;base64,…"), lower-cased. */
export function dataUrlType(url: string): string {
  const match = /^data:([^;,]*)/i.exec(url);
  return match ? (match[1] ?? '').toLowerCase() : '';
}
