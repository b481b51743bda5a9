import { LINE_HEIGHT, MEASURE_TEXT_SIZE, PAD_X } from './constants';
import type { LayoutBox } from './layoutTree';
import type { NodeParts } from './measureNode';
import { textWidth } from './textWidth';

/** Vertical bands and text anchor points of one laid-out node. */
export interface NodeGeometry {
  metaCentreY: number;
  tagTopY: number;
  tagBottomY: number;
  imageY: number;
  bodyTopY: number;
  bodyH: number;
  centreY: number;
  textX: number;
  textCentreX: number;
  lineStartY: number;
  footerTopY: number;
}

type Box = Pick<LayoutBox, 'x' | 'y' | 'w' | 'h'>;

export function nodeGeometry(box: Box, parts: NodeParts): NodeGeometry {
  const bodyTopY = box.y + parts.topMetaH + parts.topTagH + parts.imageBandH;
  const bodyH = box.h - (parts.topMetaH + parts.topTagH + parts.imageBandH) - parts.footerH;
  const centreY = bodyTopY + bodyH / 2;
  const textX = box.x + PAD_X + parts.leftPad;
  return {
    metaCentreY: box.y + parts.topMetaH / 2,
    tagTopY: box.y + parts.topMetaH,
    tagBottomY: box.y + parts.topMetaH + parts.topTagH,
    imageY: box.y + parts.topMetaH + parts.topTagH + 3,
    bodyTopY,
    bodyH,
    centreY,
    textX,
    textCentreX: textX + (box.w - 2 * PAD_X - parts.leftPad) / 2,
    lineStartY: centreY - ((parts.lines.length - 1) * LINE_HEIGHT) / 2,
    footerTopY: bodyTopY + bodyH,
  };
}

/** Rectangle of the in-place text editor: the node's text area, grown to fit what is typed. */
export function editorBox(
  box: Box,
  geometry: NodeGeometry,
  text: string,
  size: number = MEASURE_TEXT_SIZE,
): { x: number; y: number; w: number; h: number } {
  const lines = text.split('\n');
  let widest = 0;
  for (const line of lines) widest = Math.max(widest, textWidth(line === '' ? ' ' : line, size));
  const available = box.x + box.w - PAD_X - geometry.textX;
  const w = Math.max(available, widest + 16);
  const h = Math.max(LINE_HEIGHT + 8, lines.length * LINE_HEIGHT + 8);
  return { x: geometry.textCentreX - w / 2, y: geometry.centreY - h / 2, w, h };
}
