import { decodePicture } from '../../shared';
import { ATTACHMENT_TEXTS } from './messages';
import { previewCardSvg } from './previewCard';

export const PREVIEW_WIDTH = 320;
export const PREVIEW_HEIGHT = 200;
const BAND_HEIGHT = 42;
const NAME_CHARS = 28;
const WEBP_QUALITY = 0.88;

export interface AttachmentPreview {
  blob: Blob;
  contentType: string;
  kind: 'image' | 'card';
}

/** Draws a picture preview; throws when the picture cannot be decoded, drawn or encoded. */
export type PictureRenderer = (file: Blob, name: string) => Promise<Blob>;

/** The browser's canvas: the picture fitted and centred on the dark ground, the name on a band below. */
export const canvasPictureRenderer: PictureRenderer = async (file, name) => {
  const canvas = document.createElement('canvas');
  canvas.width = PREVIEW_WIDTH;
  canvas.height = PREVIEW_HEIGHT;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error(ATTACHMENT_TEXTS.canvasUnavailable);
  const picture = await decodePicture(file);
  try {
    if (!(picture.width > 0 && picture.height > 0)) throw new Error(ATTACHMENT_TEXTS.canvasUnavailable);
    const scale = Math.min(PREVIEW_WIDTH / picture.width, PREVIEW_HEIGHT / picture.height);
    const w = picture.width * scale;
    const h = picture.height * scale;
    ctx.fillStyle = '#0f172a';
    ctx.fillRect(0, 0, PREVIEW_WIDTH, PREVIEW_HEIGHT);
    ctx.drawImage(picture.image, (PREVIEW_WIDTH - w) / 2, (PREVIEW_HEIGHT - h) / 2, w, h);
  } finally {
    picture.close();
  }
  ctx.fillStyle = 'rgba(2, 6, 23, 0.72)';
  ctx.fillRect(0, PREVIEW_HEIGHT - BAND_HEIGHT, PREVIEW_WIDTH, BAND_HEIGHT);
  ctx.fillStyle = '#ffffff';
  ctx.font = '600 16px ui-sans-serif, system-ui, sans-serif';
  ctx.fillText(name.slice(0, NAME_CHARS), 16, 184);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/webp', WEBP_QUALITY));
  // A web view without a WebP encoder answers PNG; that still is a picture preview.
  if (!blob || !blob.type.startsWith('image/')) throw new Error(ATTACHMENT_TEXTS.encodeFailed);
  return blob;
};

/**
 * The small picture kept beside a node file: the picture itself scaled for
 * pictures, a drawn card for anything else or for a picture that cannot be
 * read. Never fails.
 */
export async function makeAttachmentPreview(
  file: Blob,
  name: string,
  render: PictureRenderer = canvasPictureRenderer,
): Promise<AttachmentPreview> {
  const type = file.type || '';
  if (type.startsWith('image/')) {
    try {
      const blob = await render(file, name);
      return { blob, contentType: blob.type || 'image/webp', kind: 'image' };
    } catch {
      // Falls through to the card.
    }
  }
  const svg = previewCardSvg({ name, contentType: type, size: file.size });
  return { blob: new Blob([svg], { type: 'image/svg+xml' }), contentType: 'image/svg+xml', kind: 'card' };
}
