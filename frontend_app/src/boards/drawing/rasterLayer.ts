// A picture of part of the board kept on a canvas of its own, and where it
// lands on the screen after the camera has moved. The board's world maps to
// device pixels as world × scale + offset; a layer remembers the mapping its
// pixels were painted with. Painted on the screen's own pixel grid and put
// back at whole-pixel offsets, it gives the pixels a direct drawing would: a
// pan becomes one copy. At another scale (a zoom under way) it is stretched,
// which only ever stands in until the camera rests.
//
// The canvas reaches past the screen's edges, but only what has been shown is
// painted (`filled`): painting it whole costs what one direct frame does, and
// a pan paints the strip it brings into view.

/** World to device pixels: device = world × scale + (x, y). */
export interface DeviceMapping {
  scale: number;
  x: number;
  y: number;
}

export type LayerCanvas = HTMLCanvasElement | OffscreenCanvas;

/** A rectangle in device pixels. */
export interface PixelRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

// A stretched layer stands in while the zoom moves by up to this factor either way.
const STRETCH_LIMIT = 2;

export function overlap(a: PixelRect, b: PixelRect): PixelRect | null {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  const right = Math.min(a.x + a.width, b.x + b.width);
  const bottom = Math.min(a.y + a.height, b.y + b.height);
  return right > x && bottom > y ? { x, y, width: right - x, height: bottom - y } : null;
}

/** `outer` less `inner` (which it holds), as up to four rectangles: the rows above and below, then the columns beside. */
export function around(outer: PixelRect, inner: PixelRect): PixelRect[] {
  const out: PixelRect[] = [];
  const innerBottom = inner.y + inner.height;
  const outerBottom = outer.y + outer.height;
  const innerRight = inner.x + inner.width;
  const outerRight = outer.x + outer.width;
  if (inner.y > outer.y) out.push({ x: outer.x, y: outer.y, width: outer.width, height: inner.y - outer.y });
  if (innerBottom < outerBottom)
    out.push({ x: outer.x, y: innerBottom, width: outer.width, height: outerBottom - innerBottom });
  if (inner.x > outer.x) out.push({ x: outer.x, y: inner.y, width: inner.x - outer.x, height: inner.height });
  if (innerRight < outerRight)
    out.push({ x: innerRight, y: inner.y, width: outerRight - innerRight, height: inner.height });
  return out;
}

export class RasterLayer {
  private canvas: LayerCanvas | null = null;
  private ctx: CanvasRenderingContext2D | null = null;
  /** The mapping its pixels hold; null while it holds nothing. */
  private painted: DeviceMapping | null = null;
  /** Its top-left pixel in device pixels under `painted`. */
  private left = 0;
  private top = 0;
  /** What holds painted pixels, device pixels under `painted`. */
  private filled: PixelRect | null = null;

  constructor(private readonly makeCanvas: (width: number, height: number) => LayerCanvas) {}

  /** The mapping its pixels hold, or null. */
  get mapping(): DeviceMapping | null {
    return this.painted;
  }

  /** Whether it has pixels of its own (a canvas kept or in use). */
  get made(): boolean {
    return this.canvas !== null && this.canvas.width > 0;
  }

  /** The device rectangle it holds under its own mapping. */
  get area(): PixelRect | null {
    return this.painted && this.canvas
      ? { x: this.left, y: this.top, width: this.canvas.width, height: this.canvas.height }
      : null;
  }

  /**
   * The screen rectangle the layer covers under `now`. At its own scale it
   * goes to whole pixels: a pan by a fraction of a pixel moves it to the
   * nearest one.
   */
  placement(now: DeviceMapping): PixelRect | null {
    const was = this.painted;
    if (!was || !this.canvas) return null;
    if (now.scale === was.scale) {
      return {
        x: Math.round(this.left + now.x - was.x),
        y: Math.round(this.top + now.y - was.y),
        width: this.canvas.width,
        height: this.canvas.height,
      };
    }
    const k = now.scale / was.scale;
    return {
      x: (this.left - was.x) * k + now.x,
      y: (this.top - was.y) * k + now.y,
      width: this.canvas.width * k,
      height: this.canvas.height * k,
    };
  }

  /** Where the painted part lands on the screen under `now`. */
  filledPlacement(now: DeviceMapping): PixelRect | null {
    const at = this.placement(now);
    const was = this.painted;
    const f = this.filled;
    if (!at || !was || !f || !this.canvas) return null;
    const k = at.width / this.canvas.width;
    return {
      x: at.x + (f.x - this.left) * k,
      y: at.y + (f.y - this.top) * k,
      width: f.width * k,
      height: f.height * k,
    };
  }

  /**
   * Whether the layer can show a screen of `width` × `height` pixels under
   * `now` as it is: its painted part (with `whole`, its canvas, once painted
   * whole) covers it, and it was painted at that scale, or `stretch` allows
   * another one not too far off.
   */
  serves(now: DeviceMapping, width: number, height: number, stretch: boolean, whole = false): boolean {
    const was = this.painted;
    if (!was) return false;
    if (now.scale !== was.scale) {
      const k = now.scale / was.scale;
      if (!stretch || k > STRETCH_LIMIT || k < 1 / STRETCH_LIMIT) return false;
    }
    const at = whole ? this.placement(now) : this.filledPlacement(now);
    return at !== null && at.x <= 0 && at.y <= 0 && at.x + at.width >= width && at.y + at.height >= height;
  }

  /** Whether it can stand in, stretched, under `now`, wherever its painted part reaches. */
  stretches(now: DeviceMapping): boolean {
    const was = this.painted;
    if (!was) return false;
    const k = now.scale / was.scale;
    return k <= STRETCH_LIMIT && k >= 1 / STRETCH_LIMIT;
  }

  /** Its canvas, while it holds a picture. */
  canvasOf(): LayerCanvas | null {
    return this.painted ? this.canvas : null;
  }

  /** Runs `paint` on the layer's canvas, the transform the identity (its top-left pixel at 0, 0). */
  drawWith(paint: (ctx: CanvasRenderingContext2D) => void): void {
    const ctx = this.ctx;
    if (!ctx) return;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    paint(ctx);
    ctx.restore();
  }

  /** The screen of `width` × `height` pixels under `now`, in device pixels under the layer's mapping. */
  screen(now: DeviceMapping, width: number, height: number): PixelRect | null {
    const at = this.placement(now);
    return at ? { x: this.left - at.x, y: this.top - at.y, width, height } : null;
  }

  /** Whether `rect` (device pixels under the layer's mapping) lies within the canvas. */
  holds(rect: PixelRect): boolean {
    const a = this.area;
    return (
      a !== null &&
      rect.x >= a.x &&
      rect.y >= a.y &&
      rect.x + rect.width <= a.x + a.width &&
      rect.y + rect.height <= a.y + a.height
    );
  }

  /** The painted part, device pixels under the layer's mapping. */
  get paintedPart(): PixelRect | null {
    return this.filled;
  }

  /**
   * Grows the painted part to take in `rect` (cut to the canvas), as one
   * rectangle; answers the rectangles that now need painting.
   */
  fillTo(rect: PixelRect): PixelRect[] {
    const area = this.area;
    if (!area) return [];
    const want = overlap(rect, area);
    if (!want) return [];
    const f = this.filled;
    if (!f) {
      this.filled = want;
      return [want];
    }
    const x = Math.min(f.x, want.x);
    const y = Math.min(f.y, want.y);
    const grown = {
      x,
      y,
      width: Math.max(f.x + f.width, want.x + want.width) - x,
      height: Math.max(f.y + f.height, want.y + want.height) - y,
    };
    this.filled = grown;
    return around(grown, f);
  }

  /** Holds nothing but `area` (device pixels under `mapping`), cleared. */
  reset(area: PixelRect, mapping: DeviceMapping): boolean {
    if (!this.canvas) {
      this.canvas = this.makeCanvas(area.width, area.height);
      this.ctx = this.canvas.getContext('2d') as CanvasRenderingContext2D | null;
    }
    const canvas = this.canvas;
    const ctx = this.ctx;
    if (!ctx) return false;
    // Setting the size clears the canvas; an unchanged size needs the clear.
    if (canvas.width !== area.width || canvas.height !== area.height) {
      canvas.width = area.width;
      canvas.height = area.height;
    } else {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, area.width, area.height);
    }
    this.painted = { ...mapping };
    this.left = area.x;
    this.top = area.y;
    this.filled = null;
    return true;
  }

  /**
   * Moves the layer to hold `area` (device pixels under `now`, at the layer's
   * scale), keeping the painted pixels the old and new places share. Those
   * pixels keep the mapping they were painted with: what is painted next
   * matches them, a fraction of a pixel from `now` at most.
   */
  scrollTo(area: PixelRect, now: DeviceMapping): void {
    const was = this.painted;
    const canvas = this.canvas;
    const ctx = this.ctx;
    if (!was || !canvas || !ctx || now.scale !== was.scale) return;
    // Where the old pixels stand on the screen now, whole pixels; the mapping
    // under which they stand exactly there; and the new area under it.
    const old = this.placement(now) as PixelRect;
    const kept: DeviceMapping = { scale: was.scale, x: was.x + old.x - this.left, y: was.y + old.y - this.top };
    const target = {
      x: Math.round(area.x + kept.x - now.x),
      y: Math.round(area.y + kept.y - now.y),
      width: area.width,
      height: area.height,
    };
    const f = this.filled;
    const shifted = f ? { ...f, x: f.x + old.x - this.left, y: f.y + old.y - this.top } : null;
    const shared = shifted ? overlap(shifted, target) : null;
    if (!shared || canvas.width !== area.width || canvas.height !== area.height) {
      this.reset(target, kept);
      return;
    }
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    // "copy": what the moved picture does not cover becomes empty.
    ctx.globalCompositeOperation = 'copy';
    ctx.drawImage(canvas, old.x - target.x, old.y - target.y);
    ctx.restore();
    this.painted = kept;
    this.left = target.x;
    this.top = target.y;
    this.filled = shared;
  }

  /**
   * Paints `rect` (device pixels under the layer's mapping) afresh: cleared,
   * clipped to it, with `paint` drawing in device pixels as on the screen.
   */
  repaint(rect: PixelRect, paint: (ctx: CanvasRenderingContext2D, mapping: DeviceMapping) => void): void {
    const ctx = this.ctx;
    const mapping = this.painted;
    if (!ctx || !mapping) return;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    const x = rect.x - this.left;
    const y = rect.y - this.top;
    ctx.beginPath();
    ctx.rect(x, y, rect.width, rect.height);
    ctx.clip();
    ctx.clearRect(x, y, rect.width, rect.height);
    ctx.setTransform(1, 0, 0, 1, -this.left, -this.top);
    paint(ctx, mapping);
    ctx.restore();
  }

  /** Puts the layer on `ctx`, whose transform is the identity. */
  blit(ctx: CanvasRenderingContext2D, now: DeviceMapping): void {
    const at = this.placement(now);
    if (!at || !this.canvas) return;
    if (this.painted?.scale === now.scale) ctx.drawImage(this.canvas, at.x, at.y);
    else ctx.drawImage(this.canvas, at.x, at.y, at.width, at.height);
  }

  /** Holds nothing from now on, but keeps its canvas for the next `reset`. */
  forget(): void {
    this.painted = null;
    this.filled = null;
  }

  /** Gives the pixels back; the next paint makes them again. */
  release(): void {
    if (this.canvas && this.canvas.width > 0) {
      this.canvas.width = 0;
      this.canvas.height = 0;
    }
    this.painted = null;
    this.filled = null;
  }
}
