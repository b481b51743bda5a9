export * from './constants';
export { clampImageSize, scaledImageSize } from './imageSize';
export { textWidth, estimatedTextWidth, forceTextWidthFallback, fontFor } from './textWidth';
export { visibleTextLines, attachmentLineId } from './textLines';
export { measureNode, nodeBoxSize, measureFont, type NodeParts, type MeasureOptions } from './measureNode';
export { nodeGeometry, editorBox, type NodeGeometry } from './nodeGeometry';
export { LayoutCache, layoutTree, type LayoutBox, type LayoutMap, type MeasureFn } from './layoutTree';
export { edgePath } from './edgePath';
