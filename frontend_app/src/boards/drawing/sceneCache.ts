// The board's resting part kept as two pictures a little larger than the
// screen: the background with the resting items, and over them the strings
// between resting items. Items that move with the pointer, and their strings,
// are drawn over these each frame, so a drag copies two pictures and draws
// one card.
//
// Each frame reads back from every item and string what its drawing depends
// on (drawItems.ts lists it), whoever changed it: the view, the controller or
// an editor. Only the rectangles that changed are painted again, clipped, with
// everything that reaches into them; a pan paints the strip it brings into
// view, and past the pictures' edge moves them on. A new theme or background
// paints them anew (at rest, the screen's part, then past it a ring a frame,
// which a zoom-out stretches them over). While the zoom eases the
// pictures are stretched, and where they will not serve the view the camera
// comes to rest at, pictures of that view are painted a band a frame, to take
// over once the stretched ones run out (painting them whole there had missed
// frames at each step of a long zoom-out). Once it rests at a new zoom those
// have no picture for, the screen as the old pictures show it, stretched, is
// kept as a stand-in, and the new pictures are painted a band of the screen a
// frame (painting the screen whole cost two to four frames on a large board);
// anything else that changes meanwhile has the rest painted at once.
import type { Camera } from '../camera';
import type { Rect } from '../geometry';
import type { BoardConnection, BoardItem } from '../items';
import type { ScreenArea } from './background';
import { DrawTrace } from './drawTrace';
import { drawConnection, drawItem, itemExtent, rectsMeet, stringExtent, traceConnection, traceItem } from './drawItems';
import { around, overlap, RasterLayer, type DeviceMapping, type LayerCanvas, type PixelRect } from './rasterLayer';

/** A string with the two items it joins. */
export interface JoinedString {
  string: BoardConnection;
  source: BoardItem;
  target: BoardItem;
}

/** A scene cut for one frame: what rests, bottom first, and what moves with the pointer. */
export interface SceneSplit {
  resting: readonly BoardItem[];
  moving: readonly BoardItem[];
  restingStrings: readonly JoinedString[];
  movingStrings: readonly JoinedString[];
}

/** One frame as the engine sees it. */
export interface CacheFrame {
  now: DeviceMapping;
  /** The screen in device pixels. */
  width: number;
  height: number;
  dpr: number;
  /** What a picture painted afresh covers: the screen and some way past each edge, device pixels. */
  area: PixelRect;
  /** The camera is still easing: a picture of another scale may stand in. */
  stretch: boolean;
  /** While the camera eases, where it comes to rest; null at rest. */
  rest: DeviceMapping | null;
  /** Names the background's look; another one paints the pictures whole. */
  backgroundKey: string;
  /** Paints the background over `area` (CSS pixels) for `camera`, the context scaled to CSS pixels. */
  paintBackground: (ctx: CanvasRenderingContext2D, camera: Camera, area: ScreenArea) => void;
}

// Past this many changed rectangles, or this share of the picture, painting it whole is no dearer.
const MAX_PATCHES = 24;
const MAX_PATCHED_SHARE = 0.6;
/** Bands of the screen painted one a frame after a new zoom. */
export const SHARPEN_BANDS = 6;
/** Frames that paint the pictures past the screen, a ring each, once at rest. */
export const RING_STEPS = 6;

/** What one of the pictures holds, element by element, as it was painted. */
class Painted<K> {
  order: K[] = [];
  readonly traces = new Map<K, DrawTrace>();
  readonly extents = new Map<K, Rect>();

  clear(): void {
    this.order = [];
    this.traces.clear();
    this.extents.clear();
  }
}

/** The positions of `values` that form a longest increasing run (not necessarily adjacent). */
function longestIncreasing(values: readonly number[]): Set<number> {
  const tails: number[] = [];
  const before = new Array<number>(values.length).fill(-1);
  for (let i = 0; i < values.length; i += 1) {
    let lo = 0;
    let hi = tails.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if ((values[tails[mid] as number] as number) < (values[i] as number)) lo = mid + 1;
      else hi = mid;
    }
    if (lo > 0) before[i] = tails[lo - 1] as number;
    tails[lo] = i;
  }
  const out = new Set<number>();
  for (let i = tails.length > 0 ? (tails[tails.length - 1] as number) : -1; i >= 0; i = before[i] as number) out.add(i);
  return out;
}

/**
 * Brings `painted` up to `next` and answers the world rectangles whose pixels
 * changed: where an element was and is, for an element that changed, came,
 * went or changed places in the stacking order.
 */
function changes<K>(
  painted: Painted<K>,
  next: readonly K[],
  trace: (t: DrawTrace, k: K) => void,
  extentOf: (k: K) => Rect,
): Rect[] {
  const dirty: Rect[] = [];
  const nextSet = new Set(next);
  const oldIndex = new Map<K, number>();
  painted.order.forEach((k, i) => {
    if (nextSet.has(k)) oldIndex.set(k, i);
    else {
      dirty.push(painted.extents.get(k) as Rect);
      painted.traces.delete(k);
      painted.extents.delete(k);
    }
  });
  // Elements whose order among the ones that stayed changed (a card brought to the front).
  const stayed = next.filter((k) => oldIndex.has(k));
  const indices = stayed.map((k) => oldIndex.get(k) as number);
  let reordered: Set<K> | null = null;
  if (indices.some((v, i) => i > 0 && v < (indices[i - 1] as number))) {
    const keep = longestIncreasing(indices);
    reordered = new Set(stayed.filter((_, i) => !keep.has(i)));
  }
  for (const k of next) {
    const extent = extentOf(k);
    let t = painted.traces.get(k);
    if (!t) {
      t = new DrawTrace();
      painted.traces.set(k, t);
    }
    t.begin();
    trace(t, k);
    const changed = t.end();
    if (!changed && !reordered?.has(k)) continue;
    const was = painted.extents.get(k);
    if (was) dirty.push(was);
    dirty.push(extent);
    painted.extents.set(k, extent);
  }
  painted.order = [...next];
  return dirty;
}

/** The device rectangle holding a world rectangle under `m`, whole pixels, cut to `within`. */
function toPixels(r: Rect, m: DeviceMapping, within: PixelRect): PixelRect | null {
  const x0 = Math.max(within.x, Math.floor(r.x * m.scale + m.x));
  const y0 = Math.max(within.y, Math.floor(r.y * m.scale + m.y));
  const x1 = Math.min(within.x + within.width, Math.ceil((r.x + r.width) * m.scale + m.x));
  const y1 = Math.min(within.y + within.height, Math.ceil((r.y + r.height) * m.scale + m.y));
  return x1 > x0 && y1 > y0 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : null;
}

/** Joins rectangles that overlap into the one holding both, until none overlap: nothing is painted twice. */
function merged(rects: readonly PixelRect[]): PixelRect[] {
  const out = [...rects];
  const meet = (a: PixelRect, b: PixelRect) =>
    a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  for (let joined = true; joined;) {
    joined = false;
    for (let i = 0; i < out.length && !joined; i += 1) {
      for (let j = i + 1; j < out.length && !joined; j += 1) {
        const a = out[i] as PixelRect;
        const b = out[j] as PixelRect;
        if (!meet(a, b)) continue;
        const x = Math.min(a.x, b.x);
        const y = Math.min(a.y, b.y);
        out[i] = {
          x,
          y,
          width: Math.max(a.x + a.width, b.x + b.width) - x,
          height: Math.max(a.y + a.height, b.y + b.height) - y,
        };
        out.splice(j, 1);
        joined = true;
      }
    }
  }
  return out;
}

/** `rect` from its top down to one band (a sixth of it) below `done`, the part painted so far. */
function nextBand(rect: PixelRect, done: PixelRect | null): PixelRect {
  const band = Math.ceil(rect.height / SHARPEN_BANDS);
  const bottom = Math.min(rect.y + rect.height, (done ? done.y + done.height : rect.y) + band);
  return { ...rect, height: bottom - rect.y };
}

function toWorld(p: PixelRect, m: DeviceMapping): Rect {
  return { x: (p.x - m.x) / m.scale, y: (p.y - m.y) / m.scale, width: p.width / m.scale, height: p.height / m.scale };
}

const itemTrace = (t: DrawTrace, item: BoardItem) => traceItem(t, item);
const stringTrace = (t: DrawTrace, j: JoinedString) =>
  traceConnection(t, j.string, j.source.pinAnchor, j.target.pinAnchor);

export class SceneCache {
  /** Times the pictures were painted whole, and patched (for tests and the benchmark). */
  paints = 0;
  patches = 0;
  private under: RasterLayer;
  private over: RasterLayer;
  /** Pictures of the view the easing camera comes to rest at, painted a band a frame while the stretched ones serve. */
  private aheadUnder: RasterLayer;
  private aheadOver: RasterLayer;
  /** The screen as it showed before a new zoom, while the pictures are painted a band a frame. */
  private standIn: RasterLayer;
  /** The next stand-in is made here from the one shown, then the two change places. */
  private spareStandIn: RasterLayer;
  private sharpening = false;
  /** The part past the screen is being painted a ring a frame, at rest, for the pans and the zoom-out to come. */
  private filling = false;
  private readonly items = new Painted<BoardItem>();
  private readonly strings = new Painted<BoardConnection>();
  private joined = new Map<BoardConnection, JoinedString>();
  private backgroundKey: string | null = null;

  constructor(makeCanvas: (width: number, height: number) => LayerCanvas) {
    this.under = new RasterLayer(makeCanvas);
    this.over = new RasterLayer(makeCanvas);
    this.aheadUnder = new RasterLayer(makeCanvas);
    this.aheadOver = new RasterLayer(makeCanvas);
    this.standIn = new RasterLayer(makeCanvas);
    this.spareStandIn = new RasterLayer(makeCanvas);
  }

  /** Whether the canvases a zoom paints into are made: those it paints ahead into, and the stand-in. */
  get sparesMade(): boolean {
    return this.aheadMade && this.standIn.made;
  }

  private get aheadMade(): boolean {
    return this.aheadUnder.made && this.aheadOver.made;
  }

  /**
   * Makes the next of the canvases a zoom paints into, those it paints ahead
   * into for `area` and the stand-in for `screen` (device pixels); answers
   * whether it made one.
   */
  makeSpare(area: PixelRect, screen: PixelRect, now: DeviceMapping): boolean {
    const spares: [RasterLayer, PixelRect][] = [
      [this.aheadUnder, area],
      [this.aheadOver, area],
      [this.standIn, screen],
    ];
    for (const [layer, rect] of spares) {
      if (layer.made) continue;
      layer.reset(rect, now);
      layer.forget();
      return layer.made;
    }
    return false;
  }

  /** The pictures are being painted a band a frame: the next frames paint more. */
  get unfinished(): boolean {
    return this.sharpening || this.filling;
  }

  draw(ctx: CanvasRenderingContext2D, frame: CacheFrame, split: SceneSplit): void {
    this.update(frame, split);
    const { now } = frame;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, frame.width, frame.height);
    if (this.sharpening) this.drawStandIn(ctx, frame);
    this.under.blit(ctx, now);
    const visible = toWorld({ x: 0, y: 0, width: frame.width, height: frame.height }, now);
    const zoom = now.scale / frame.dpr;
    if (split.moving.length > 0) {
      ctx.setTransform(now.scale, 0, 0, now.scale, now.x, now.y);
      for (const item of split.moving) if (rectsMeet(itemExtent(item), visible)) drawItem(ctx, item, now.scale);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
    }
    this.over.blit(ctx, now);
    if (split.movingStrings.length > 0) {
      ctx.setTransform(now.scale, 0, 0, now.scale, now.x, now.y);
      for (const j of split.movingStrings) {
        const s = j.source.pinAnchor;
        const t = j.target.pinAnchor;
        if (rectsMeet(stringExtent(j.string, s, t, zoom), visible))
          drawConnection(ctx, j.string, s, t, zoom, now.scale);
      }
    }
  }

  /** Gives the pictures' pixels back; the next frame paints them whole. */
  release(): void {
    this.under.release();
    this.over.release();
    this.standIn.release();
    this.spareStandIn.release();
    this.aheadUnder.release();
    this.aheadOver.release();
    this.sharpening = false;
    this.filling = false;
    this.items.clear();
    this.strings.clear();
    this.backgroundKey = null;
  }

  private update(frame: CacheFrame, split: SceneSplit): void {
    const { now } = frame;
    const painted = this.under.mapping;
    this.joined = new Map(split.restingStrings.map((j) => [j.string, j]));
    if (!painted || frame.backgroundKey !== this.backgroundKey) {
      this.paintWhole(frame, split);
      return;
    }
    // Items lie on the under picture only, strings on the over one.
    const { itemDirt, stringDirt } = this.record(split, now.scale / frame.dpr);
    const changed = itemDirt.length > 0 || stringDirt.length > 0;
    const still = !changed && split.moving.length === 0 && split.movingStrings.length === 0;
    if (changed) this.dropAhead();
    if (painted.scale !== now.scale) {
      // A stand-in while the zoom eases, as long as nothing changed on it.
      const shown = this.sharpening ? this.standIn : this.under;
      if (!changed && frame.stretch && shown.serves(now, frame.width, frame.height, true)) {
        if (!this.sharpening) this.paintAhead(frame, split);
        return;
      }
      if (!changed && !this.sharpening && this.takeAhead(frame, split)) return;
      // While the zoom eases, the pictures painted whole serve the next frames.
      if (still && !frame.stretch && shown.stretches(now)) this.beginSharpening(frame, split);
      else this.paintWhole(frame, split);
      return;
    }
    this.dropAhead();
    if (this.sharpening || this.filling) {
      const m = this.under.mapping as DeviceMapping;
      if (still && m.x === now.x && m.y === now.y) {
        if (this.sharpening) this.sharpenBand(frame, split);
        else this.fillRing(frame, split);
        return;
      }
      // Anything else has the rest painted at once, as strips a pan brings into view.
      this.sharpening = false;
      this.filling = false;
    }
    // The screen under the pictures' own mapping; past their edge they move on.
    let screen = this.under.screen(now, frame.width, frame.height) as PixelRect;
    if (!this.under.holds(screen)) {
      this.under.scrollTo(frame.area, now);
      this.over.scrollTo(frame.area, now);
      screen = this.under.screen(now, frame.width, frame.height) as PixelRect;
    }
    const strips = this.under.fillTo(screen);
    this.over.fillTo(screen);
    const m = this.under.mapping as DeviceMapping;
    const part = this.under.paintedPart as PixelRect;
    // What lies outside the painted part is painted as it is when it comes into view.
    const pixels = (dirt: Rect[]) => {
      const out = [...strips];
      for (const r of dirt) {
        const p = toPixels(r, m, part);
        if (p) out.push(p);
      }
      return merged(out);
    };
    const underPatches = pixels(itemDirt);
    const overPatches = pixels(stringDirt);
    const count = underPatches.length + overPatches.length;
    if (count === 0) return;
    const patched = [...underPatches, ...overPatches].reduce((sum, p) => sum + p.width * p.height, 0);
    if (count > MAX_PATCHES || patched > MAX_PATCHED_SHARE * 2 * part.width * part.height) {
      this.paintWhole(frame, split);
      return;
    }
    this.patches += 1;
    for (const p of underPatches) this.paintUnder(p, frame, split);
    for (const p of overPatches) this.paintOver(p, frame, split);
  }

  /** Brings the records up to this frame; answers where the items' and the strings' pixels changed. */
  private record(split: SceneSplit, zoom: number): { itemDirt: Rect[]; stringDirt: Rect[] } {
    const itemDirt = changes(this.items, split.resting, itemTrace, itemExtent);
    const stringDirt = changes(
      this.strings,
      split.restingStrings.map((j) => j.string),
      (t, s) => stringTrace(t, this.joined.get(s) as JoinedString),
      (s) => {
        const j = this.joined.get(s) as JoinedString;
        return stringExtent(s, j.source.pinAnchor, j.target.pinAnchor, zoom);
      },
    );
    return { itemDirt, stringDirt };
  }

  private paintWhole(frame: CacheFrame, split: SceneSplit): void {
    this.resetPictures(frame, split);
    // At rest the screen, and the rest a ring a frame after it. While the
    // zoom eases all of it, so that the next frames zooming out can stretch
    // it too instead of painting again.
    const screen = this.under.screen(frame.now, frame.width, frame.height) as PixelRect;
    const fill = frame.stretch ? frame.area : screen;
    for (const p of this.under.fillTo(fill)) this.paintUnder(p, frame, split);
    for (const p of this.over.fillTo(fill)) this.paintOver(p, frame, split);
    this.filling = !frame.stretch;
  }

  /**
   * Where the shown pictures will not serve the view the camera comes to
   * rest at, paints the next band of pictures of that view. One set at a
   * time: a zoom that goes on past it is served by it on the way.
   */
  private paintAhead(frame: CacheFrame, split: SceneSplit): void {
    const rest = frame.rest;
    // The canvases are made while the board rests (`makeSpare`). A zoom
    // that comes first makes them at its first frame, while the stretched
    // pictures serve: made with the first band, that band's frames missed.
    if (!this.aheadMade) {
      this.aheadUnder.reset(frame.area, frame.now);
      this.aheadOver.reset(frame.area, frame.now);
      this.dropAhead();
      return;
    }
    if (!this.aheadUnder.mapping) {
      if (!rest || this.under.serves(rest, frame.width, frame.height, true)) return;
      this.aheadUnder.reset(frame.area, rest);
      this.aheadOver.reset(frame.area, rest);
    }
    this.paintAheadBand(frame, split, false);
  }

  /** Paints the next band of the pictures ahead, or all that is left of them. */
  private paintAheadBand(frame: CacheFrame, split: SceneSplit, all: boolean): void {
    const area = this.aheadUnder.area as PixelRect;
    const done = this.aheadUnder.paintedPart;
    if (done && done.y + done.height >= area.y + area.height) return;
    const next = all ? area : nextBand(area, done);
    for (const p of this.aheadUnder.fillTo(next))
      this.aheadUnder.repaint(p, (ctx, m) => this.paintItems(ctx, m, p, frame, split));
    for (const p of this.aheadOver.fillTo(next))
      this.aheadOver.repaint(p, (ctx, m) => this.paintStrings(ctx, m, p, frame, split));
  }

  /** Puts the pictures painted ahead in place of the shown ones, finished first, if they serve the screen now. */
  private takeAhead(frame: CacheFrame, split: SceneSplit): boolean {
    if (!this.aheadUnder.mapping) return false;
    if (!this.aheadUnder.serves(frame.now, frame.width, frame.height, frame.stretch, true)) {
      this.dropAhead();
      return false;
    }
    this.paintAheadBand(frame, split, true);
    [this.under, this.aheadUnder] = [this.aheadUnder, this.under];
    [this.over, this.aheadOver] = [this.aheadOver, this.over];
    this.dropAhead();
    // Nothing changed while they were painted (a change drops them): the records hold, at their zoom.
    this.items.clear();
    this.strings.clear();
    this.record(split, (this.under.mapping as DeviceMapping).scale / frame.dpr);
    return true;
  }

  private dropAhead(): void {
    this.aheadUnder.forget();
    this.aheadOver.forget();
  }

  private resetPictures(frame: CacheFrame, split: SceneSplit): void {
    this.paints += 1;
    this.sharpening = false;
    this.filling = false;
    this.dropAhead();
    this.items.clear();
    this.strings.clear();
    this.record(split, frame.now.scale / frame.dpr);
    this.backgroundKey = frame.backgroundKey;
    this.under.reset(frame.area, frame.now);
    this.over.reset(frame.area, frame.now);
  }

  /** The stand-in where the pictures are not painted yet. */
  private drawStandIn(ctx: CanvasRenderingContext2D, frame: CacheFrame): void {
    const hole = this.under.filledPlacement(frame.now);
    const at = this.standIn.placement(frame.now);
    const screen = { x: 0, y: 0, width: frame.width, height: frame.height };
    const inside = hole ? overlap(hole, screen) : null;
    const canvas = this.standIn.canvasOf();
    if (canvas && at && at.x === 0 && at.y === 0 && at.width === frame.width && inside) {
      // At its own mapping: the parts around the painted band, copied as they are (a clip path costs a mask).
      for (const p of around(screen, inside))
        ctx.drawImage(canvas, p.x, p.y, p.width, p.height, p.x, p.y, p.width, p.height);
      return;
    }
    ctx.save();
    if (hole) {
      ctx.beginPath();
      ctx.rect(0, 0, frame.width, frame.height);
      ctx.rect(hole.x, hole.y, hole.width, hole.height);
      ctx.clip('evenodd');
    }
    this.standIn.blit(ctx, frame.now);
    ctx.restore();
  }

  /**
   * Keeps what the screen shows, stretched to the new zoom, as the stand-in
   * (where it falls short, painted sharp), and paints the first band.
   */
  private beginSharpening(frame: CacheFrame, split: SceneSplit): void {
    const { now, width, height } = frame;
    const screen = { x: 0, y: 0, width, height };
    const shown = this.sharpening ? this.standIn : this.under;
    const covered = overlap(shown.filledPlacement(now) ?? { x: 0, y: 0, width: 0, height: 0 }, screen);
    // Made on a canvas kept from the last time: a fresh canvas of the
    // screen's size cost about half of this frame. While a stand-in is shown,
    // the next one is made on the spare and the two change places.
    const next = this.sharpening ? this.spareStandIn : this.standIn;
    next.reset(screen, now);
    next.fillTo(screen);
    next.drawWith((c) => {
      if (this.sharpening) this.drawStandIn(c, frame);
      this.under.blit(c, now);
      this.over.blit(c, now);
    });
    if (next !== this.standIn) {
      this.spareStandIn = this.standIn;
      this.spareStandIn.forget();
      this.standIn = next;
    }
    for (const p of covered ? around(screen, covered) : [screen]) {
      this.standIn.repaint(p, (c, m) => {
        this.paintItems(c, m, p, frame, split);
        this.paintStrings(c, m, p, frame, split);
      });
    }
    this.resetPictures(frame, split);
    this.sharpening = true;
    this.sharpenBand(frame, split);
  }

  /** Paints the next band of the screen on the pictures; the last one ends the stand-in. */
  private sharpenBand(frame: CacheFrame, split: SceneSplit): void {
    const screen = this.under.screen(frame.now, frame.width, frame.height) as PixelRect;
    const next = nextBand(screen, this.under.paintedPart);
    for (const p of this.under.fillTo(next)) this.paintUnder(p, frame, split);
    for (const p of this.over.fillTo(next)) this.paintOver(p, frame, split);
    if (next.height >= screen.height) {
      this.sharpening = false;
      this.standIn.forget();
      this.filling = true;
    }
  }

  /**
   * Paints the next ring of the pictures past the screen. Only the screen is
   * painted at rest; a zoom-out then stretched pictures that fell short of
   * it at once, and painted them whole in that frame.
   */
  private fillRing(frame: CacheFrame, split: SceneSplit): void {
    const area = this.under.area as PixelRect;
    const f = this.under.paintedPart as PixelRect;
    const dx = Math.max(1, Math.ceil((area.width - frame.width) / 2 / RING_STEPS));
    const dy = Math.max(1, Math.ceil((area.height - frame.height) / 2 / RING_STEPS));
    const next = { x: f.x - dx, y: f.y - dy, width: f.width + 2 * dx, height: f.height + 2 * dy };
    for (const p of this.under.fillTo(next)) this.paintUnder(p, frame, split);
    for (const p of this.over.fillTo(next)) this.paintOver(p, frame, split);
    const done = this.under.paintedPart as PixelRect;
    if (done.width >= area.width && done.height >= area.height) this.filling = false;
  }

  /** Paints a device rectangle of the under picture afresh: the background and every resting item that reaches into it. */
  private paintUnder(p: PixelRect, frame: CacheFrame, split: SceneSplit): void {
    this.under.repaint(p, (ctx, m) => this.paintItems(ctx, m, p, frame, split));
  }

  /** Paints a device rectangle of the over picture afresh: every resting string that reaches into it. */
  private paintOver(p: PixelRect, frame: CacheFrame, split: SceneSplit): void {
    this.over.repaint(p, (ctx, m) => this.paintStrings(ctx, m, p, frame, split));
  }

  private paintItems(
    ctx: CanvasRenderingContext2D,
    m: DeviceMapping,
    p: PixelRect,
    frame: CacheFrame,
    split: SceneSplit,
  ): void {
    const { dpr } = frame;
    const zoom = m.scale / dpr;
    ctx.save();
    ctx.scale(dpr, dpr);
    frame.paintBackground(
      ctx,
      { x: m.x / dpr, y: m.y / dpr, zoom },
      { x: p.x / dpr, y: p.y / dpr, width: p.width / dpr, height: p.height / dpr },
    );
    ctx.restore();
    ctx.save();
    ctx.transform(m.scale, 0, 0, m.scale, m.x, m.y);
    const world = toWorld(p, m);
    for (const item of split.resting) if (rectsMeet(itemExtent(item), world)) drawItem(ctx, item, m.scale);
    ctx.restore();
  }

  private paintStrings(
    ctx: CanvasRenderingContext2D,
    m: DeviceMapping,
    p: PixelRect,
    frame: CacheFrame,
    split: SceneSplit,
  ): void {
    const zoom = m.scale / frame.dpr;
    ctx.save();
    ctx.transform(m.scale, 0, 0, m.scale, m.x, m.y);
    const world = toWorld(p, m);
    for (const j of split.restingStrings) {
      const s = j.source.pinAnchor;
      const t = j.target.pinAnchor;
      if (rectsMeet(stringExtent(j.string, s, t, zoom), world)) drawConnection(ctx, j.string, s, t, zoom, m.scale);
    }
    ctx.restore();
  }
}
