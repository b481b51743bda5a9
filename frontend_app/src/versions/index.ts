export { VersionHistoryPanel, type VersionHistoryPanelProps } from './VersionHistoryPanel';
export {
  formatVersionSize,
  longVersionDate,
  shortVersionDate,
  versionDate,
  versionFooter,
  versionNumberAt,
} from './versionFormat';
export { VERSION_TEXTS, deleteVersionMessage } from './messages';
