// The PNG and PDF exports of the map editor: render, encode, save, and say
// how it went in one toast.
import { blobBytes, saveExportFile, type SaveOutcome } from '../saving';
import { MapPictureRenderer, type PictureDrawing, type PictureOptions } from './MapPictureRenderer';
import { LEGIBLE_TEXT_PX, pictureTextPx } from './pictureGeometry';
import { PICTURE_ERRORS, PICTURE_FALLBACK_NAME, PICTURE_TOASTS } from './messages';
import { SinglePagePdfWriter } from './SinglePagePdfWriter';

export interface PictureExportRequest {
  /** The canvas's drawing; nothing is exported while there is none. */
  drawing: () => PictureDrawing | null;
  versionLabel: string;
  /** The save time of the shown version; now when none is known. */
  savedAt?: string | null;
  /** The editor's file name of the map, version suffix included. */
  baseName: string;
  save?: (blob: Blob, name: string) => Promise<SaveOutcome>;
  toast: (text: string, ms?: number) => void;
  options?: PictureOptions;
  /**
   * Asked before making a picture whose text would be too small to read, with
   * that text's height and the picture's size in pixels; answers whether to go on.
   */
  confirmSmallText?: (text: SmallText) => Promise<boolean>;
}

export interface SmallText {
  textPx: number;
  width: number;
  height: number;
}

function canvasBlob(
  canvas: HTMLCanvasElement,
  type: string,
  quality: number | undefined,
  error: string,
): Promise<Blob> {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error(error))), type, quality);
  });
}

async function run(
  request: PictureExportRequest,
  failed: string,
  make: (canvas: HTMLCanvasElement) => Promise<{ blob: Blob; name: string }>,
): Promise<SaveOutcome | null> {
  const drawing = request.drawing();
  if (!drawing) return null;
  try {
    const size = MapPictureRenderer.pictureSizeOf(drawing);
    const textPx = pictureTextPx(size.scale);
    if (textPx < LEGIBLE_TEXT_PX && request.confirmSmallText) {
      const small = {
        textPx,
        width: Math.round(size.width * size.scale),
        height: Math.round(size.height * size.scale),
      };
      if (!(await request.confirmSmallText(small))) return { status: 'cancelled' };
    }
    const date = request.savedAt || new Date().toISOString();
    const canvas = await MapPictureRenderer.renderMapPicture(drawing, request.versionLabel, date, request.options);
    const { blob, name } = await make(canvas);
    const outcome = await (request.save ?? saveExportFile)(blob, name);
    if (outcome.status === 'saved') request.toast(PICTURE_TOASTS.saved(outcome.path), PICTURE_TOASTS.savedMs);
    return outcome;
  } catch {
    request.toast(failed);
    return null;
  }
}

export function exportPng(request: PictureExportRequest): Promise<SaveOutcome | null> {
  return run(request, PICTURE_TOASTS.pngFailed, async (canvas) => ({
    blob: await canvasBlob(canvas, 'image/png', undefined, PICTURE_ERRORS.pngEncodingFailed),
    name: `${request.baseName || PICTURE_FALLBACK_NAME}.png`,
  }));
}

export function exportPdf(request: PictureExportRequest): Promise<SaveOutcome | null> {
  return run(request, PICTURE_TOASTS.pdfFailed, async (canvas) => {
    const jpeg = await canvasBlob(
      canvas,
      'image/jpeg',
      SinglePagePdfWriter.JPEG_QUALITY,
      PICTURE_ERRORS.jpegEncodingFailed,
    );
    const bytes = await blobBytes(jpeg);
    const pdf = SinglePagePdfWriter.write(bytes, canvas.width, canvas.height, request.baseName);
    return {
      blob: new Blob([pdf as Uint8Array<ArrayBuffer>], { type: 'application/pdf' }),
      name: `${request.baseName || PICTURE_FALLBACK_NAME}.pdf`,
    };
  });
}
