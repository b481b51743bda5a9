// Plain geometry of items and strings: rectangles, pin anchors, the string's
// hanging curve and its label point. Shared by hit tests and drawing.

export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Edges count as inside. */
export function rectContains(r: Rect, x: number, y: number): boolean {
  return x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height;
}

/** Where an item's pin sits and strings attach. */
export function pinAnchorOf(r: Rect): Point {
  return { x: r.x + r.width / 2, y: r.y + 5 };
}

export function centreOf(r: Rect): Point {
  return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
}

/** The rectangle spanned by two corners given in any order. */
export function spanRect(x1: number, y1: number, x2: number, y2: number): Rect {
  return { x: Math.min(x1, x2), y: Math.min(y1, y2), width: Math.abs(x2 - x1), height: Math.abs(y2 - y1) };
}

export interface StringCurve {
  s: Point;
  c1: Point;
  c2: Point;
  t: Point;
  sag: number;
  /** Label point: below the chord's middle, near where the curve hangs. */
  mid: Point;
}

const MAX_SAG = 55;

/** The string from pin anchor s to pin anchor t hangs down by up to 55 units. */
export function stringCurve(s: Point, t: Point): StringCurve {
  const dx = t.x - s.x;
  const dy = t.y - s.y;
  const sag = Math.min(0.18 * Math.hypot(dx, dy), MAX_SAG);
  return {
    s,
    c1: { x: s.x + 0.25 * dx, y: s.y + 0.25 * dy + sag },
    c2: { x: s.x + 0.75 * dx, y: s.y + 0.75 * dy + sag },
    t,
    sag,
    mid: { x: (s.x + t.x) / 2, y: (s.y + t.y) / 2 + 0.55 * sag },
  };
}

/** A string is picked near its label point only, not along its curve. */
export const STRING_HIT_RADIUS = 24;

/** A box that holds the whole curve (its control points' box). */
export function curveBounds(c: StringCurve): Rect {
  const xs = [c.s.x, c.c1.x, c.c2.x, c.t.x];
  const ys = [c.s.y, c.c1.y, c.c2.y, c.t.y];
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
}
