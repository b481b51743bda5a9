// The read-only viewer and the public map page.
export { PublicMindMapViewer, type PublicMindMapViewerProps } from './PublicMindMapViewer';
export { PublishedMapPage } from './PublishedMapPage';
export { publicRouteFromPath, type PublicRoute } from './publicRoute';
export { countNodes, viewerDocument } from './publicPayload';
export { applyReaderTheme, initialReaderTheme, useReaderTheme, type ReaderTheme } from './readerTheme';
