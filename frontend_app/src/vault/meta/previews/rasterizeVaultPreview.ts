import type { MapDocument } from '../../../map';
import { countVaultContent, type VaultContentCounts } from './countVaultContent';
import { renderVaultPreviewSvg, type PreviewTheme } from './renderVaultPreviewSvg';

export const RASTER_TEXTS = {
  loadFailed: 'Failed to load preview SVG',
  noCanvas: 'Canvas preview rendering is unavailable',
  encodeFailed: 'Failed to encode preview image',
} as const;

export interface RasterPreview {
  bytes: Uint8Array<ArrayBuffer>;
  contentType: string;
}

function loadPicture(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(RASTER_TEXTS.loadFailed));
    img.src = url;
  });
}

function encode(canvas: HTMLCanvasElement, type: string, quality?: number): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob), type, quality));
}

export async function rasterizeVaultPreview(svg: string, width = 640, height = 360): Promise<RasterPreview> {
  const url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml;charset=utf-8' }));
  try {
    const img = await loadPicture(url);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error(RASTER_TEXTS.noCanvas);
    ctx.drawImage(img, 0, 0, width, height);
    // A browser without a WebP encoder answers PNG or nothing for the WebP request.
    let blob = await encode(canvas, 'image/webp', 0.72);
    if (!blob || blob.size === 0) blob = await encode(canvas, 'image/png');
    if (!blob || blob.size === 0) throw new Error(RASTER_TEXTS.encodeFailed);
    return { bytes: new Uint8Array(await blob.arrayBuffer()), contentType: blob.type || 'image/png' };
  } finally {
    URL.revokeObjectURL(url);
  }
}

export interface PreviewUpload extends RasterPreview {
  stats: VaultContentCounts;
}

export async function renderVaultPreviewUpload(
  document: Pick<MapDocument, 'root' | 'image_sizes'>,
  theme: PreviewTheme,
): Promise<PreviewUpload> {
  const raster = await rasterizeVaultPreview(renderVaultPreviewSvg(document, theme, 640, 360), 640, 360);
  return { ...raster, stats: countVaultContent(document.root) };
}
