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
