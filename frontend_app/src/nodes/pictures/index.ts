// Node pictures: thumbnails, sharper copies, the clipboard picture, picture
// edits, the sizes dialog and the editor's picture hook.
export {
  makeThumbnail,
  encodeWithinBudget,
  THUMB_LIMIT,
  THUMB_QUALITIES,
  THUMB_TARGET,
  type Thumbnail,
} from './makeThumbnail';
export { makeSharperCopy, sharperCopyKey, sharperCopyPixels, SHARPER_QUALITY } from './makeSharperCopy';
export {
  browserCanvas,
  cropGeometry,
  dataUrlType,
  renderPictureCanvas,
  type CanvasEnvironment,
  type PictureCanvas,
} from './pictureCanvas';
export {
  readDesktopClipboardImage,
  clipboardSizeAcceptable,
  CLIPBOARD_MAX_PIXELS,
  CLIPBOARD_MAX_SIDE,
} from './readDesktopClipboardImage';
export {
  clampImageSizes,
  LARGE_PICTURE_WARNING,
  sizedPictureCount,
  warnsAboutLargePictures,
  withoutPicture,
  withPicture,
  withPictureSize,
  type PictureSizeClass,
} from './pictureEdits';
export { PictureSizesDialog, type PictureSizesDialogProps } from './PictureSizesDialog';
export {
  usePictures,
  CTRL_V_DELAY_MS,
  PASTE_QUIET_MS,
  type PictureBranchClipboard,
  type PicturesControl,
  type PicturesDeps,
} from './usePictures';
export { PICTURE_TEXTS } from './messages';
