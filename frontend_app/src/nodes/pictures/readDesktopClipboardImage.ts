// The desktop host's clipboard picture, read through its page bridge and
// turned into a PNG file.
import type { DesktopBridge } from '../../desktop';
import { isDesktopShell } from '../../shell';
import { PICTURE_TEXTS } from './messages';
import { browserCanvas, type CanvasEnvironment } from './pictureCanvas';

/** Longest side and pixel count a pasted picture may have; larger ones are refused before any buffer is made. */
export const CLIPBOARD_MAX_SIDE = 16384;
export const CLIPBOARD_MAX_PIXELS = 40_000_000;

type ClipboardPixels = { width: number; height: number; rgba: ArrayLike<number> };

/** Whether the bridge's answer can be drawn: whole positive sizes within the bounds, four bytes a pixel. */
export function clipboardSizeAcceptable(answer: unknown): answer is ClipboardPixels {
  if (!answer || typeof answer !== 'object') return false;
  const { width, height, rgba } = answer as Partial<ClipboardPixels>;
  if (!Number.isInteger(width) || !Number.isInteger(height)) return false;
  const w = width as number;
  const h = height as number;
  if (w <= 0 || h <= 0 || w > CLIPBOARD_MAX_SIDE || h > CLIPBOARD_MAX_SIDE || w * h > CLIPBOARD_MAX_PIXELS)
    return false;
  return rgba != null && typeof rgba === 'object' && rgba.length === w * h * 4;
}

/** The clipboard's picture as "pasted-image.png", or null: outside the host, without a picture, or on any failure. */
export async function readDesktopClipboardImage(
  bridge: DesktopBridge | undefined = typeof window !== 'undefined' ? window.__CBN_DESKTOP__ : undefined,
  env: CanvasEnvironment = browserCanvas,
): Promise<File | null> {
  if (!bridge || !isDesktopShell()) return null;
  try {
    const answer: unknown = await bridge.readClipboardImage();
    if (!clipboardSizeAcceptable(answer)) return null;
    const { width, height, rgba } = answer;
    const canvas = env.createCanvas(width, height);
    const ctx = canvas.getContext('2d');
    if (!ctx) return null;
    const pixels = ctx.createImageData(width, height);
    pixels.data.set(rgba);
    ctx.putImageData(pixels, 0, 0);
    const blob = await new Promise<Blob | null>((done) => canvas.toBlob(done, 'image/png'));
    if (!blob || blob.type !== 'image/png') return null;
    return new File([blob], PICTURE_TEXTS.pastedName, { type: 'image/png' });
  } catch {
    return null;
  }
}
