// A picture of part of the board kept on a canvas of its own, and where it
// lands on the screen after the camera has moved. The board's world maps to
// device pixels as world × scale + offset; a layer remembers the mapping it
// was painted with. Painted on the screen's own pixel grid and put back at
// whole-pixel offsets, it gives the pixels a direct drawing would: a pan
// becomes one copy. At another scale (a zoom under way) it is stretched,
// which only ever stands in until the camera rests.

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

export class RasterLayer {
  private canvas: LayerCanvas | null = null;
  private ctx: CanvasRenderingContext2D | null = null;
  /** The mapping it was painted with; null while it holds nothing. */
  private painted: DeviceMapping | null = null;
  /** Its top-left pixel on the screen's device grid when it was painted. */
  private left = 0;
  private top = 0;

  constructor(private readonly makeCanvas: (width: number, height: number) => LayerCanvas) {}

  get empty(): boolean {
    return this.painted === null;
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

  /**
   * Whether the layer can show a screen of `width` × `height` pixels under
   * `now`: it covers it, and it was painted at that scale, or `stretch` allows
   * another one not too far off.
   */
  serves(now: DeviceMapping, width: number, height: number, stretch: boolean): boolean {
    const was = this.painted;
    if (!was) return false;
    if (now.scale !== was.scale) {
      const k = now.scale / was.scale;
      if (!stretch || k > STRETCH_LIMIT || k < 1 / STRETCH_LIMIT) return false;
    }
    const at = this.placement(now);
    return at !== null && at.x <= 0 && at.y <= 0 && at.x + at.width >= width && at.y + at.height >= height;
  }

  /**
   * Paints `area` (screen device pixels, whole numbers) afresh. `paint` gets
   * the layer's context moved so that it draws in screen device pixels, as on
   * the screen itself.
   */
  paint(area: PixelRect, mapping: DeviceMapping, paint: (ctx: CanvasRenderingContext2D) => void): boolean {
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
    ctx.setTransform(1, 0, 0, 1, -area.x, -area.y);
    paint(ctx);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    this.painted = { ...mapping };
    this.left = area.x;
    this.top = area.y;
    return true;
  }

  /** Puts the layer on `ctx`, whose transform is the identity. */
  blit(ctx: CanvasRenderingContext2D, now: DeviceMapping): void {
    const at = this.placement(now);
    if (!at || !this.canvas) return;
    if (this.painted?.scale === now.scale) ctx.drawImage(this.canvas, at.x, at.y);
    else ctx.drawImage(this.canvas, at.x, at.y, at.width, at.height);
  }

  /** Gives the pixels back; the next paint makes them again. */
  release(): void {
    if (this.canvas && this.canvas.width > 0) {
      this.canvas.width = 0;
      this.canvas.height = 0;
    }
    this.painted = null;
  }

  /** Marks the picture out of date without giving its pixels back. */
  forget(): void {
    this.painted = null;
  }
}
