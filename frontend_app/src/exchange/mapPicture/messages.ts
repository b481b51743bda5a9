export const PICTURE_ERRORS = {
  noContext: 'Canvas 2D context unavailable',
  svgRenderFailed: 'SVG render failed',
  pngEncodingFailed: 'PNG encoding failed',
  jpegEncodingFailed: 'JPEG encoding failed',
} as const;

export const PICTURE_TOASTS = {
  pngFailed: 'PNG export failed',
  pdfFailed: 'PDF export failed',
  saved: (path: string) => `Saved — ${path}`,
  savedMs: 4000,
} as const;

export const PICTURE_FALLBACK_NAME = 'mindmap';

const PIXELS = new Intl.NumberFormat('en-US');

/** Asked before saving a picture whose text no one could read. */
export const SMALL_TEXT_TEXTS = {
  title: 'Text too small to read',
  message: (textPx: number, width: number, height: number) =>
    `The whole map fits one picture of ${PIXELS.format(width)} × ${PIXELS.format(height)} pixels only with its text about ` +
    `${textPx < 1 ? textPx.toFixed(1) : Math.round(textPx)} px high, too small to read. ` +
    'A picture never grows past 16 megapixels or 16,384 pixels a side. ' +
    'To keep every word, export the map as Markdown, FreeMind or another map file instead.',
  confirm: 'Save anyway',
  cancel: 'Cancel',
  pill: 'Map picture',
} as const;
