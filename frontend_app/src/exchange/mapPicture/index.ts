// PNG and one-page PDF pictures of a whole map. Needs a DOM (canvas, SVG
// images); the PDF writer and the size rules are pure.
export { MapPictureRenderer, type PictureDrawing, type PictureOptions } from './MapPictureRenderer';
export { SinglePagePdfWriter, pdfNumber, pdfTitleBytes } from './SinglePagePdfWriter';
export { resolveCssVariables, rootColourValues, PICTURE_COLOUR_VARIABLES } from './resolveCssVariables';
export { pictureScale, pictureSize, pictureTextPx, LEGIBLE_TEXT_PX } from './pictureGeometry';
export { badgeDate, infoBadgeText, SITE_ADDRESS } from './badges';
export { exportPng, exportPdf, type PictureExportRequest, type SmallText } from './exportPicture';
export { drawWholeMap, type WholeMapDrawing } from './drawWholeMap';
export { PICTURE_ERRORS, PICTURE_TOASTS, PICTURE_FALLBACK_NAME, SMALL_TEXT_TEXTS } from './messages';
