// Draws a board on one 2D canvas: the camera with its springs, the
// background, and the scene and overlay through the view's callbacks. It
// draws on demand: a change asks for one frame, and frames keep coming only
// while the camera is still easing, so an idle board costs nothing. Whoever
// changes the scene or the camera outside the controller (the board view
// adding an item, restoring a view) calls invalidate.
//
// A scene given as `layers` is kept as cached pictures of its resting part
// (drawing/sceneCache.ts): a pan is then a copy, a drag draws only the
// dragged items and their strings, and a change paints only where it shows.
import type { BoardBackground } from './boardDocument';
import {
  fitCamera,
  fitTo,
  holdView,
  isMoving,
  restingCamera,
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
import { drawBackground, texturePatterns, type PatternSource } from './drawing/background';
import type { DeviceMapping, LayerCanvas, PixelRect } from './drawing/rasterLayer';
import { SceneCache } from './drawing/sceneCache';
import type { Point, Rect } from './geometry';

export interface FrameScheduler {
  request(callback: () => void): number;
  cancel(handle: number): void;
}

export interface BoardEngineOptions {
  frames?: FrameScheduler;
  /** Runs work when the page is idle; a short timeout where the platform has no idle callback. */
  idle?: FrameScheduler;
  /**
   * A mouse is the main pointer, so the board is zoomed by the wheel: the
   * canvases a zoom paints into are made while it rests. Read from the
   * window when not given.
   */
  wheelZoom?: boolean;
  /** Device pixel ratio; read from the window when not given. */
  dpr?: number;
  /** Watches the canvas's parent for size changes; none when the platform has no ResizeObserver. */
  observeSize?: (element: Element, changed: () => void) => () => void;
}

const MAX_DPR = 2;
/** How far the cached pictures reach past each edge of the screen, as a share of its width or height. */
export const LAYER_REACH = 0.25;
/**
 * Pixels each of the two cached pictures may hold (36 MB); the reach past the
 * screen shrinks to stay within it, and a screen larger than this is drawn
 * directly every frame.
 */
export const LAYER_BUDGET = 9_000_000;

const deviceMapping = (cam: Camera, dpr: number): DeviceMapping => ({
  scale: cam.zoom * dpr,
  x: cam.x * dpr,
  y: cam.y * dpr,
});

function windowFrames(): FrameScheduler {
  return { request: (cb) => window.requestAnimationFrame(() => cb()), cancel: (h) => window.cancelAnimationFrame(h) };
}

function windowIdle(): FrameScheduler {
  if (typeof requestIdleCallback === 'function')
    return {
      request: (cb) => requestIdleCallback(() => cb(), { timeout: 2000 }),
      cancel: (h) => cancelIdleCallback(h),
    };
  return { request: (cb) => window.setTimeout(cb, 250), cancel: (h) => window.clearTimeout(h) };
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
  private _layers: LayeredScene | null = null;
  private readonly cache: SceneCache;
  private readonly motion: CameraMotion = newMotion();
  private readonly frames: FrameScheduler;
  private readonly idle: FrameScheduler;
  private idleTask: number | null = null;
  private readonly wheelZoom: boolean;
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
    this.idle = options.idle ?? windowIdle();
    this.wheelZoom =
      options.wheelZoom ??
      (typeof matchMedia === 'function' && matchMedia('(hover: hover) and (pointer: fine)').matches);
    const makeCanvas = (w: number, h: number): LayerCanvas => {
      const made = canvas.ownerDocument.createElement('canvas');
      made.width = w;
      made.height = h;
      return made;
    };
    this.patterns = texturePatterns(ctx, makeCanvas);
    this.cache = new SceneCache(makeCanvas);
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
    this.cache.release();
    this.invalidate();
  }

  /** Times the cached pictures were painted whole, and patched where something changed. */
  get layerPaints(): { whole: number; patched: number } {
    return { whole: this.cache.paints, patched: this.cache.patches };
  }

  /** Whether the cached pictures are still being painted a band a frame after a new zoom. */
  get layerPainting(): boolean {
    return this.cache.unfinished;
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
    const area = layers ? this.layerArea() : null;
    if (layers && area) this.drawLayered(layers, area);
    else this.drawDirect(layers);
  }

  /**
   * One frame drawn straight onto the canvas, the cached pictures left as
   * they are: for checking that they show what a direct drawing shows.
   */
  drawUncached(): void {
    this.drawDirect(this._layers);
  }

  /** The cached pictures' area in screen device pixels, or null when it would be too large. */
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

  private drawLayered(layers: LayeredScene, area: PixelRect): void {
    const cam = this.motion.camera;
    const dpr = this.dpr;
    const now = deviceMapping(cam, dpr);
    const moving = isMoving(this.motion);
    const bg = this._background;
    this.cache.draw(
      this.ctx,
      {
        now,
        width: this.canvas.width,
        height: this.canvas.height,
        dpr,
        area,
        // Stretched only while the camera is still easing: at rest the pictures are sharp.
        stretch: moving,
        rest: moving ? deviceMapping(restingCamera(this.motion), dpr) : null,
        backgroundKey: `${this._lightMode}|${bg?.type ?? ''}|${bg?.type === 'texture' ? bg.id : bg?.type === 'color' ? bg.color : ''}`,
        paintBackground: (ctx, camera, screen) =>
          drawBackground(ctx, camera, screen, this._background, this._lightMode, this.patterns),
      },
      layers.split(),
    );
    // After a new zoom the pictures are painted a band a frame.
    if (this.cache.unfinished) this.invalidate();
    else if (this.wheelZoom && !moving && !this.cache.sparesMade) this.makeSparesWhenIdle();
    this.ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    this.onDrawUI?.(this.ctx, cam);
  }

  /**
   * Makes the canvases a zoom paints into while the board rests: made in the
   * zoom's frames, the first zoom of a board missed two or three frames on
   * them. One a task. Not on a touch screen, which seldom zooms by easing
   * and would keep them (about 25 MB) for nothing.
   */
  private makeSparesWhenIdle(): void {
    if (this.idleTask !== null || this.destroyed) return;
    this.idleTask = this.idle.request(() => {
      this.idleTask = null;
      if (this.destroyed || !this._layers || this.cache.unfinished || isMoving(this.motion)) return;
      const area = this.layerArea();
      const screen = { x: 0, y: 0, width: this.canvas.width, height: this.canvas.height };
      const now = deviceMapping(this.motion.camera, this.dpr);
      if (area && this.cache.makeSpare(area, screen, now) && !this.cache.sparesMade) this.makeSparesWhenIdle();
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
    if (this.idleTask !== null) this.idle.cancel(this.idleTask);
    this.idleTask = null;
    this.stopObserving();
    this.cache.release();
  }
}
