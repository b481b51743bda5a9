import { centreOf, type BoxMap } from './boxes';

/** A rubber band in canvas units: where it started and its current corner. */
export interface Band {
  startX: number;
  startY: number;
  curX: number;
  curY: number;
}

export function bandRect(band: Band): { x: number; y: number; w: number; h: number } {
  const x = Math.min(band.startX, band.curX);
  const y = Math.min(band.startY, band.curY);
  return { x, y, w: Math.abs(band.curX - band.startX), h: Math.abs(band.curY - band.startY) };
}

/** Ids of the nodes whose box centre lies inside the band or on its edge, in layout order. */
export function nodesInBand(boxes: BoxMap, band: Band): string[] {
  const r = bandRect(band);
  const out: string[] = [];
  for (const [id, box] of boxes) {
    const c = centreOf(box);
    if (c.x >= r.x && c.x <= r.x + r.w && c.y >= r.y && c.y <= r.y + r.h) out.push(id);
  }
  return out;
}
