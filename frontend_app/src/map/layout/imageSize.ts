import { DEFAULT_IMAGE_SIZES, type ImageSizes, type NodeImage } from '../document';
import { IMAGE_SIZE_MAX, IMAGE_SIZE_MIN } from './constants';

/** Any stored size is forced into 32..512 whole pixels; junk counts as the minimum. */
export function clampImageSize(value: unknown): number {
  const n = typeof value === 'number' && Number.isFinite(value) ? value : IMAGE_SIZE_MIN;
  return Math.round(Math.min(IMAGE_SIZE_MAX, Math.max(IMAGE_SIZE_MIN, n)));
}

/** Drawn size of a picture: its size class's pixel size on the longer side. */
export function scaledImageSize(
  image: Pick<NodeImage, 'w' | 'h' | 'size'>,
  sizes?: Partial<ImageSizes> | null,
): { w: number; h: number } {
  const w = Number.isFinite(image.w) ? image.w : 0;
  const h = Number.isFinite(image.h) ? image.h : 0;
  if (!sizes && !image.size) return { w, h };
  const table = sizes ?? DEFAULT_IMAGE_SIZES;
  const target = clampImageSize(table[image.size ?? 'S']);
  const factor = target / Math.max(w, h, 1);
  return { w: Math.round(w * factor), h: Math.round(h * factor) };
}
