// Draws a board on one 2D canvas: the camera with its springs, the
// background, and the scene and overlay through the view's callbacks. It
// draws on demand: a change asks for one frame, and frames keep coming only
// while the camera is still easing, so an idle board costs nothing. Whoever
// changes the scene or the camera outside the controller (the board view
// adding an item, restoring a view) calls invalidate.
//
// A scene given as `layers` is kept as a picture of the background and the
// resting items, a little larger than the screen, painted again only when
// what it shows changes (the engine reads that back from the items each
// frame), when the zoom settles on another value, or when a pan reaches past
// its edge. A pan is then one copy, and a drag draws only the dragged items
// and their strings over it. While the zoom moves, the picture is stretched
// and painted sharp once the camera rests.
import type { BoardBackground } from './boardDocument';
import {
  fitCamera,
  fitTo,
  holdView,
  isMoving,
  newMotion,
  screenToWorld,
  shiftZoomFocus,
  stepMotion,
  worldToScreen,
  zoomAt,
  type Camera,
  type CameraMotion,
} from './camera';
import type { LayeredScene } from './BoardScene';
import { drawBackground, texturePatterns, type PatternSource, type ScreenArea } from './drawing/background';
import { DrawTrace } from './drawing/drawTrace';
import { RasterLayer, type DeviceMapping, type LayerCanvas, type PixelRect } from './drawing/rasterLayer';
import type { Point, Rect } from './geometry';

export interface FrameScheduler {
  request(callback: () => void): number;
  cancel(handle: number): void;
}

export interface BoardEngineOptions {
  frames?: FrameScheduler;
  /** Device pixel ratio; read from the window when not given. */
  dpr?: number;
  /** Watches the canvas's parent for size changes; none when the platform has no ResizeObserver. */
  observeSize?: (element: Element, changed: () => void) => () => void;
}

const MAX_DPR = 2;
/** How far the cached picture reaches past each edge of the screen, as a share of its width or height. */
export const LAYER_REACH = 0.25;
/**
 * Pixels one cached picture may hold (48 MB); a screen whose picture could
 * not reach past its edges within this is drawn directly every frame.
 */
export const LAYER_BUDGET = 12_000_000;

function windowFrames(): FrameScheduler {
  return { request: (cb) => window.requestAnimationFrame(() => cb()), cancel: (h) => window.cancelAnimationFrame(h) };
}

function resizeObserverOn(element: Element, changed: () => void): () => void {
  if (typeof ResizeObserver === 'undefined') return () => {};
  const observer = new ResizeObserver(() => changed());
  observer.observe(element);
  return () => observer.disconnect();
}

export class BoardEngine {
  readonly canvas: HTMLCanvasElement;
  readonly ctx: CanvasRenderingContext2D;
  readonly dpr: number;
  width = 0;
  height = 0;
  onDraw: ((ctx: CanvasRenderingContext2D, camera: Camera) => void) | null = null;
  onDrawUI: ((ctx: CanvasRenderingContext2D, camera: Camera) => void) | null = null;
  onZoomChange: ((zoom: number) => void) | null = null;
  /** Frames drawn since the engine was built (for tests and the benchmark). */
  drawCount = 0;
  /** Times the cached picture was painted afresh (for tests and the benchmark). */
  layerPaints = 0;
  private _layers: LayeredScene | null = null;
  private readonly trace = new DrawTrace();
  /** The background and the resting items (and, with nothing moving, their strings). */
  private readonly under: RasterLayer;
  /** While items move: the strings between resting items, which lie over the moving ones. */
  private readonly over: RasterLayer;
  private readonly motion: CameraMotion = newMotion();
  private readonly frames: FrameScheduler;
  private readonly patterns: PatternSource;
  private pending: number | null = null;
  private stopObserving: () => void;
  private _lightMode: boolean;
  private _background: BoardBackground | null = null;
  private destroyed = false;

  constructor(canvas: HTMLCanvasElement, lightMode: boolean, options: BoardEngineOptions = {}) {
    this.canvas = canvas;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('The board needs a 2D canvas');
    this.ctx = ctx;
    this._lightMode = lightMode;
    const reported = options.dpr ?? (typeof window !== 'undefined' ? window.devicePixelRatio : 1);
    this.dpr = Math.min(MAX_DPR, reported > 0 ? reported : 1);
    this.frames = options.frames ?? windowFrames();
    const makeCanvas = (w: number, h: number): LayerCanvas => {
      const made = canvas.ownerDocument.createElement('canvas');
      made.width = w;
      made.height = h;
      return made;
    };
    this.patterns = texturePatterns(ctx, makeCanvas);
    this.under = new RasterLayer(makeCanvas);
    this.over = new RasterLayer(makeCanvas);
    const parent = canvas.parentElement;
    this.stopObserving = parent ? (options.observeSize ?? resizeObserverOn)(parent, () => this.resize()) : () => {};
    this.resize();
    this.invalidate();
  }

  /** The camera: others may write it, then call invalidate. */
  get camera(): Camera {
    return this.motion.camera;
  }

  get targetZoom(): number {
    return this.motion.targetZoom;
  }

  get lightMode(): boolean {
    return this._lightMode;
  }

  set lightMode(light: boolean) {
    if (light === this._lightMode) return;
    this._lightMode = light;
    this.invalidate();
  }

  get background(): BoardBackground | null {
    return this._background;
  }

  set background(background: BoardBackground | null) {
    this._background = background;
    this.invalidate();
  }

  /**
   * The scene, drawn through cached layers; `onDraw` is not called while one
   * is set.
   */
  get layers(): LayeredScene | null {
    return this._layers;
  }

  set layers(scene: LayeredScene | null) {
    this._layers = scene;
    this.trace.clear();
    if (!scene) {
      this.under.release();
      this.over.release();
    }
    this.invalidate();
  }

  /** Whether a frame is waiting to be drawn. */
  get framePending(): boolean {
    return this.pending !== null;
  }

  resize(): void {
    const parent = this.canvas.parentElement;
    if (!parent) return;
    const w = parent.clientWidth;
    const h = parent.clientHeight;
    this.width = w;
    this.height = h;
    this.canvas.style.width = `${w}px`;
    this.canvas.style.height = `${h}px`;
    const pw = Math.round(w * this.dpr);
    const ph = Math.round(h * this.dpr);
    if (this.canvas.width !== pw || this.canvas.height !== ph) {
      this.canvas.width = pw;
      this.canvas.height = ph;
      this.draw();
    }
  }

  /** Asks for one frame; many calls before it is drawn make one frame. */
  invalidate(): void {
    if (this.pending !== null || this.destroyed) return;
    this.pending = this.frames.request(() => this.frame());
  }

  private frame(): void {
    this.pending = null;
    if (this.destroyed) return;
    if (isMoving(this.motion)) {
      if (stepMotion(this.motion)) this.onZoomChange?.(this.motion.camera.zoom);
      if (isMoving(this.motion)) this.invalidate();
    }
    this.draw();
  }

  draw(): void {
    this.drawCount += 1;
    const layers = this._layers;
    if (layers && this.layerArea()) this.drawLayered(layers);
    else this.drawDirect(layers);
  }

  /** The cached picture's area in screen device pixels, or null when it would be too large. */
  private layerArea(): PixelRect | null {
    const w = this.canvas.width;
    const h = this.canvas.height;
    if (w <= 0 || h <= 0 || w * h > LAYER_BUDGET) return null;
    const reach = Math.min(LAYER_REACH, (Math.sqrt(LAYER_BUDGET / (w * h)) - 1) / 2);
    const rx = Math.floor(w * reach);
    const ry = Math.floor(h * reach);
    return { x: -rx, y: -ry, width: w + 2 * rx, height: h + 2 * ry };
  }

  private drawDirect(layers: LayeredScene | null): void {
    const ctx = this.ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
    ctx.scale(this.dpr, this.dpr);
    const cam = this.motion.camera;
    drawBackground(
      ctx,
      cam,
      { x: 0, y: 0, width: this.width, height: this.height },
      this._background,
      this._lightMode,
      this.patterns,
    );
    ctx.save();
    ctx.translate(cam.x, cam.y);
    ctx.scale(cam.zoom, cam.zoom);
    if (layers) layers.drawAll(ctx, cam.zoom, this.visibleWorld());
    else this.onDraw?.(ctx, cam);
    ctx.restore();
    this.onDrawUI?.(ctx, cam);
  }

  private drawLayered(layers: LayeredScene): void {
    const ctx = this.ctx;
    const cam = this.motion.camera;
    const dpr = this.dpr;
    const now: DeviceMapping = { scale: cam.zoom * dpr, x: cam.x * dpr, y: cam.y * dpr };
    const trace = this.trace;
    trace.begin();
    const bg = this._background;
    trace.put(this._lightMode);
    trace.put(bg?.type);
    trace.put(bg?.type === 'texture' ? bg.id : bg?.type === 'color' ? bg.color : null);
    const moving = layers.begin(trace);
    const changed = trace.end();
    // Stretched only while the camera is still easing: at rest the picture is sharp.
    const stretch = isMoving(this.motion);
    const w = this.canvas.width;
    const h = this.canvas.height;
    const stale =
      changed || !this.under.serves(now, w, h, stretch) || (moving && !this.over.serves(now, w, h, stretch));
    if (stale) this.paintLayers(layers, moving);
    if (!moving) this.over.release();

    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, w, h);
    this.under.blit(ctx, now);
    if (moving) {
      const visible = this.visibleWorld();
      ctx.setTransform(now.scale, 0, 0, now.scale, now.x, now.y);
      layers.drawMoving(ctx, cam.zoom, visible, 'items');
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      this.over.blit(ctx, now);
      ctx.setTransform(now.scale, 0, 0, now.scale, now.x, now.y);
      layers.drawMoving(ctx, cam.zoom, visible, 'strings');
    }
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    this.onDrawUI?.(ctx, cam);
  }

  /** Paints the cached picture afresh at the current camera, on the screen's own pixel grid. */
  private paintLayers(layers: LayeredScene, moving: boolean): void {
    const area = this.layerArea() as PixelRect;
    const cam = this.motion.camera;
    const dpr = this.dpr;
    const now: DeviceMapping = { scale: cam.zoom * dpr, x: cam.x * dpr, y: cam.y * dpr };
    const screen: ScreenArea = { x: area.x / dpr, y: area.y / dpr, width: area.width / dpr, height: area.height / dpr };
    const world: Rect = {
      x: (screen.x - cam.x) / cam.zoom,
      y: (screen.y - cam.y) / cam.zoom,
      width: screen.width / cam.zoom,
      height: screen.height / cam.zoom,
    };
    this.layerPaints += 1;
    const toWorld = (ctx: CanvasRenderingContext2D) => {
      ctx.translate(cam.x, cam.y);
      ctx.scale(cam.zoom, cam.zoom);
    };
    this.under.paint(area, now, (ctx) => {
      ctx.scale(dpr, dpr);
      drawBackground(ctx, cam, screen, this._background, this._lightMode, this.patterns);
      toWorld(ctx);
      layers.drawResting(ctx, cam.zoom, world, moving ? 'items' : 'all');
    });
    if (!moving) return;
    this.over.paint(area, now, (ctx) => {
      ctx.scale(dpr, dpr);
      toWorld(ctx);
      layers.drawResting(ctx, cam.zoom, world, 'strings');
    });
  }

  /** The world rectangle the canvas shows. */
  visibleWorld(): Rect {
    const a = this.screenToWorld(0, 0);
    const z = this.motion.camera.zoom;
    return { x: a.x, y: a.y, width: this.width / z, height: this.height / z };
  }

  screenToWorld(x: number, y: number): Point {
    return screenToWorld(this.motion.camera, x, y);
  }

  worldToScreen(x: number, y: number): Point {
    return worldToScreen(this.motion.camera, x, y);
  }

  zoomAt(x: number, y: number, factor: number): void {
    zoomAt(this.motion, x, y, factor);
    this.invalidate();
  }

  shiftZoomFocus(dx: number, dy: number): void {
    shiftZoomFocus(this.motion, dx, dy);
  }

  fitToContent(items: readonly { rect: Rect }[], padding = 80, immediate = false, maxZoom = 2): void {
    const target = fitCamera(
      items.map((i) => i.rect),
      this.width,
      this.height,
      padding,
      maxZoom,
    );
    if (!target) return;
    fitTo(this.motion, target, immediate);
    if (immediate) this.onZoomChange?.(target.zoom);
    this.invalidate();
  }

  /** Restores a saved view and holds it (no spring runs off from it). */
  setView(x: number, y: number, zoom: number): void {
    holdView(this.motion, { x, y, zoom });
    this.invalidate();
  }

  destroy(): void {
    this.destroyed = true;
    if (this.pending !== null) this.frames.cancel(this.pending);
    this.pending = null;
    this.stopObserving();
    this.under.release();
    this.over.release();
  }
}
