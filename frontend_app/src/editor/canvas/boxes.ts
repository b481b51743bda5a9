import type { LayoutBox, LayoutMap } from '../../map';

/** The part of a layout box the canvas geometry needs. */
export type Box = Pick<LayoutBox, 'x' | 'y' | 'w' | 'h'>;

/** Boxes keyed by node id, in layout order (every node after its descendants, the root last). */
export type BoxMap = ReadonlyMap<string, Box> | LayoutMap;

export const centreOf = (box: Box) => ({ x: box.x + box.w / 2, y: box.y + box.h / 2 });
