// Saving files the app made: the desktop host's save dialog, or a browser download.
export {
  saveExportFile,
  DOWNLOAD_CLICK_DELAY_MS,
  DOWNLOAD_URL_LIFETIME_MS,
  type SaveFileEnvironment,
  type SaveOutcome,
} from './saveExportFile';
export { blobBytes } from './blobBytes';
export { visibleText, graphemesOf } from './visibleText';
