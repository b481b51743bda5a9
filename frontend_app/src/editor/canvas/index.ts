// Public face of the map canvas: the component, its geometry and gestures.
export { MapCanvas, type MapCanvasProps, type MapCanvasHandle, type NoteHoverRenderProps } from './MapCanvas';
export * from './constants';
export {
  applyView,
  zoomBy,
  zoomTo,
  nudgePan,
  toCanvas,
  clampZoom,
  beginPan,
  continuePan,
  beginPinch,
  continuePinch,
  type View,
  type Point,
  type PanGesture,
  type PinchGesture,
} from './viewTransform';
export { fitView, layoutBounds, type Bounds } from './fitView';
export { bringBoxIntoView, intoViewOffset } from './bringIntoView';
export { findDropTarget } from './dropTarget';
export { nodesInBand, bandRect, type Band } from './bandSelection';
export { nodeAtPoint } from './nodeAtPoint';
export {
  pressDrag,
  moveDrag,
  dragDelta,
  draggedIds,
  dragDropTarget,
  releaseDrag,
  dropCommit,
  type DragRecord,
  type DropOutcome,
} from './dragMachine';
export { LongPress, browserTimers, type LongPressRecord, type LongPressMove, type Timers } from './longPress';
export { registerTap, type TapMemory } from './doubleTap';
export { searchMatches, runSearch, stepSearch, currentMatch, EMPTY_SEARCH, type SearchState } from './search';
export { focusSetOf, toggleFocusMode } from './focusSet';
export { hiddenSideIds, drawnBoxes } from './drawnBoxes';
export { beginEditing, commitTextEdit, cancelTextEdit, type EditingState } from './textEdit';
export { BranchClipboard, type BranchClipboardRecord, type BranchClipboardDeps } from './BranchClipboard';
export { NoteHoverTimer } from './NoteHoverTimer';
export { usePhoneLayout } from './usePhoneLayout';
export { CANNOT_CUT_ROOT, clipboardToast } from './messages';
export type { Box, BoxMap } from './boxes';
