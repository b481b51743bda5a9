// Public face of the node context menu.
export { NodeContextMenu, type NodeContextMenuProps } from './NodeContextMenu';
export { useNodeContextMenu, type NodeContextMenuControl, type NodeContextMenuDeps } from './useNodeContextMenu';
export { contextMenuRows, nodeMenuFacts, type MenuRow, type NodeMenuFacts, type LocalMenuOp } from './menuEntries';
export { placeContextMenu, visibleViewport, MENU_EDGE_MARGIN, type ViewportRect } from './menuPlacement';
export { MENU_LOCAL_TEXT, menuTitle } from './messages';
