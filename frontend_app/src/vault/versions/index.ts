export { VersionHistoryPanel, type VersionHistoryPanelProps } from './VersionHistoryPanel';
export { longVersionDate, shortVersionDate, versionDate, versionFooter, versionNumberAt } from './versionFormat';
export { VERSION_TEXTS, deleteVersionMessage } from './messages';
