// A chosen logo made small enough to send: at most 512 px on its longer
// side, PNG, or JPEG on white when the PNG is too large.
import { BRAND_TEXTS, LOGO_MAX_BYTES, LOGO_MAX_SIDE } from './messages';

export interface PreparedLogo {
  bytes: Uint8Array;
  contentType: string;
  width: number;
  height: number;
}

export function logoSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, LOGO_MAX_SIDE / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

function loadImage(file: Blob): Promise<HTMLImageElement> {
  const url = URL.createObjectURL(file);
  return new Promise<HTMLImageElement>((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(BRAND_TEXTS.notImage));
    img.src = url;
  }).finally(() => URL.revokeObjectURL(url));
}

function encode(canvas: HTMLCanvasElement, type: string, quality?: number): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob((b) => (b ? resolve(b) : reject(new Error(BRAND_TEXTS.notEncoded))), type, quality),
  );
}

export async function prepareBrandLogo(file: Blob): Promise<PreparedLogo> {
  const img = await loadImage(file);
  const { width, height } = logoSize(img.naturalWidth, img.naturalHeight);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error(BRAND_TEXTS.noCanvas);
  ctx.drawImage(img, 0, 0, width, height);
  let blob = await encode(canvas, 'image/png');
  let contentType = 'image/png';
  if (blob.size > LOGO_MAX_BYTES) {
    const white = document.createElement('canvas');
    white.width = width;
    white.height = height;
    const w = white.getContext('2d');
    if (!w) throw new Error(BRAND_TEXTS.noCanvas);
    w.fillStyle = '#ffffff';
    w.fillRect(0, 0, width, height);
    w.drawImage(canvas, 0, 0);
    blob = await encode(white, 'image/jpeg', 0.85);
    contentType = 'image/jpeg';
  }
  if (blob.size > LOGO_MAX_BYTES) throw new Error(BRAND_TEXTS.tooLarge);
  return { bytes: new Uint8Array(await blob.arrayBuffer()), contentType, width, height };
}
