export * from './boardDocument';
export { newBoardId, randomIdPart, type IdPrefix, type RandomFill } from './boardIds';
export {
  normalizeBoardDocument,
  BoardDocumentError,
  BOARD_DOCUMENT_NOT_OBJECT,
  ZOOM_MIN,
  ZOOM_MAX,
} from './normalizeBoardDocument';
export {
  BoardCard,
  BoardImageCard,
  BoardPdfCard,
  BoardConnection,
  isDrawableSource,
  isPictureItem,
  type BoardItem,
  type BoardPictureItem,
  type LoadedPicture,
  type PictureLoader,
} from './items';
export { BoardScene, type BoardSceneOptions, type PartialItemRecord } from './BoardScene';
export { BoardEngine, type BoardEngineOptions, type FrameScheduler } from './BoardEngine';
export { BoardController, wheelFactor, type BoardControllerRequests } from './BoardController';
export { type BoardTool, type GestureState } from './gestures';
export { type Camera } from './camera';
export { imagePictureLoader } from './imagePictureLoader';
export { seededRandom, paintTexture, TEXTURE_TILE } from './drawing/textures';
