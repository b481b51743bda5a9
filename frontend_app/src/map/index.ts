// Public face of the map document model, its edits, layout and drawing.
export * from './document';
export { newNodeId } from './nodeIds';
export {
  defaultRootNode,
  newNode,
  normalizeNode,
  readViewState,
  readImageSizes,
  openMapDocument,
  type OpenedDocument,
} from './normalize';
export * from './treeQueries';
export { prepareTreeLookups } from './treeIndex';
export * from './treeEdits';
export { nextInCycle, toggleInList } from './listCycles';
export { UndoHistory, UNDO_LIMIT } from './UndoHistory';
export { buildMapDocument, type BuildOptions, type EditorDocumentState } from './buildMapDocument';
export { MapEditorSession, type CommandOutcome, type SessionChange, type SessionListener } from './MapEditorSession';
export {
  editorCommands,
  runCommand,
  commandContext,
  duplicateNode,
  setNodesColour,
  setNodesProgress,
  toggleNodesIcon,
  PROGRESS_CYCLE,
  PROGRESS_STEPS,
  type CommandContext,
  type EditorCommandName,
} from './commands';
export {
  copyNodeAttachments,
  type CopyAttachment,
  type CopyAttachmentsDeps,
  type CopiedAttachments,
} from './copyNodeAttachments';
export * from './messages';
// The link policy lives in links/; kept here for callers of the map's public face.
export { BLOCKED_LINK_SCHEMES, DESKTOP_APP_SCHEME, linkScheme, normalizeWebLink, isBlockedLink } from '../links';
export * from './layout';
export { ICON_NAMES, lookupIcon, iconKey, type IconName, type IconDrawing } from './icons/iconRegistry';
export { connectionSegments, type ConnectionSegment } from './render/connectionSegments';
export { Connections, renderConnections, type ConnectionsProps } from './render/Connections';
export {
  Nodes,
  renderNodes,
  NODE_CURSOR,
  type MapRect,
  type NodesProps,
  type NodeDrawState,
  type NodeDrawHandlers,
} from './render/Nodes';
export {
  BADGE_ICONS,
  mapPaintOrder,
  paintMapConnections,
  paintMapNode,
  type IconShape,
  type MapPaintContext,
  type PaintedPicture,
} from './render/paintMap';
export { formatBadgeDate } from './render/formatBadgeDate';
export { safePictureUrl } from './render/paint';
