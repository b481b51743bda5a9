// How each item and string looks. Items look the same in both themes: they
// are paper pinned on the board; only the board behind them changes.
import { cardFill, stringColorValue } from '../boardDocument';
import { curveBounds, stringCurve, type Point, type Rect } from '../geometry';
import type { BoardCard, BoardConnection, BoardItem, BoardPictureItem } from '../items';
import type { DrawTrace } from './drawTrace';
import { drawPin, fitText, roundRectPath, transformScale, worldShadow, wrapText } from './primitives';

const SELECTED_OUTLINE = '#60a5fa';

// Below this many bitmap pixels per world unit a 12 px title is under four
// pixels high: unreadable, and measuring it for a thousand items costs frames.
const TEXT_MIN_SCALE = 1 / 3;

const SELECTED_GLOW = 'rgba(96,165,250,0.6)';

function selectionOutline(
  ctx: CanvasRenderingContext2D,
  x: number,
  y: number,
  w: number,
  h: number,
  r: number,
  scale: number,
): void {
  ctx.save();
  ctx.strokeStyle = SELECTED_OUTLINE;
  ctx.lineWidth = 2;
  worldShadow(ctx, SELECTED_GLOW, 10, 0, 0, scale);
  roundRectPath(ctx, x, y, w, h, r);
  ctx.stroke();
  ctx.restore();
}

/** `scale`: bitmap pixels per world unit, the transform's when not given. */
export function drawCard(ctx: CanvasRenderingContext2D, card: BoardCard, scale = transformScale(ctx)): void {
  const { x, y, width: w, height: h } = card.rect;
  ctx.save();
  worldShadow(ctx, 'rgba(0,0,0,0.55)', card.selected ? 22 : 14, 2, 5, scale);
  ctx.fillStyle = cardFill(card.color);
  roundRectPath(ctx, x, y, w, h, 10);
  ctx.fill();
  ctx.restore();
  if (card.selected) selectionOutline(ctx, x - 2, y - 2, w + 4, h + 4, 12, scale);

  // Header band: top corners rounded like the card, bottom square.
  ctx.save();
  ctx.fillStyle = 'rgba(0,0,0,0.09)';
  ctx.beginPath();
  ctx.moveTo(x, y + 34);
  ctx.lineTo(x, y + 10);
  ctx.arcTo(x, y, x + 10, y, 10);
  ctx.lineTo(x + w - 10, y);
  ctx.arcTo(x + w, y, x + w, y + 10, 10);
  ctx.lineTo(x + w, y + 34);
  ctx.closePath();
  ctx.fill();

  if (scale >= TEXT_MIN_SCALE) {
    ctx.fillStyle = '#1a1a1a';
    ctx.font = 'bold 12px system-ui,-apple-system,sans-serif';
    ctx.textAlign = 'left';
    ctx.textBaseline = 'middle';
    ctx.fillText(fitText(ctx, card.title, w - 30), x + 13, y + 18);

    ctx.fillStyle = '#3a3535';
    ctx.font = '11px system-ui,-apple-system,sans-serif';
    ctx.textBaseline = 'top';
    wrapText(ctx, card.body, x + 13, y + 43, w - 26, 15, 6);
  }
  ctx.restore();
  drawPin(ctx, x + w / 2, y + 5, card._pin, scale);
}

interface PictureLook {
  frame: string;
  placeholder: string;
  glyph: string;
  glyphFont: string;
  glyphColour: string;
  fallbackLabel: string;
}

const PICTURE_LOOK: PictureLook = {
  frame: '#f0ece0',
  placeholder: '#4b5563',
  glyph: '📷',
  glyphFont: '32px system-ui',
  glyphColour: 'rgba(255,255,255,0.3)',
  fallbackLabel: 'Evidence',
};

const PDF_LOOK: PictureLook = {
  frame: '#fdf6f0',
  placeholder: '#e8e0d8',
  glyph: '📄',
  glyphFont: '36px system-ui',
  glyphColour: '#b0522a',
  fallbackLabel: 'Document',
};

export function pdfBadgeText(pageCount: number): string {
  return pageCount > 0 ? `PDF ${pageCount}p` : 'PDF';
}

export function drawPicture(ctx: CanvasRenderingContext2D, item: BoardPictureItem, scale = transformScale(ctx)): void {
  const look = item.type === 'pdf' ? PDF_LOOK : PICTURE_LOOK;
  const { x, y } = item;
  const w = item.frameWidth;
  const p = item.pictureHeight;
  const H = item.height;
  ctx.save();
  worldShadow(ctx, 'rgba(0,0,0,0.65)', item.selected ? 24 : 16, 3, 6, scale);
  ctx.fillStyle = look.frame;
  roundRectPath(ctx, x, y, w, H, 4);
  ctx.fill();
  ctx.restore();
  if (item.selected) selectionOutline(ctx, x - 2, y - 2, w + 4, H + 4, 6, scale);

  const ax = x + 8;
  const ay = y + 8;
  const aw = w - 16;
  const ah = p - 8;
  ctx.save();
  ctx.beginPath();
  ctx.rect(ax, ay, aw, ah);
  ctx.clip();
  if (item._img) {
    ctx.drawImage(item._img, ax, ay, aw, ah);
  } else {
    ctx.fillStyle = look.placeholder;
    ctx.fillRect(ax, ay, aw, ah);
    ctx.font = look.glyphFont;
    ctx.fillStyle = look.glyphColour;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(look.glyph, ax + aw / 2, ay + ah / 2);
  }
  ctx.restore();

  if (item.type === 'pdf') {
    ctx.save();
    ctx.fillStyle = '#b0522a';
    roundRectPath(ctx, x + w - 10 - 36, y + 10, 36, 16, 3);
    ctx.fill();
    ctx.fillStyle = '#ffffff';
    ctx.font = 'bold 9px system-ui,sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(pdfBadgeText(item.pageCount), x + w - 10 - 18, y + 18);
    ctx.restore();
  }

  if (scale >= TEXT_MIN_SCALE) {
    ctx.save();
    ctx.fillStyle = '#1a1a1a';
    ctx.font = '10px system-ui,sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(fitText(ctx, item.label !== '' ? item.label : look.fallbackLabel, w - 16), x + w / 2, y + p + 16);
    ctx.restore();
  }
  drawPin(ctx, x + w / 2, y + 5, item._pin, scale);
}

export function drawItem(ctx: CanvasRenderingContext2D, item: BoardItem, scale = transformScale(ctx)): void {
  if (item.type === 'card') drawCard(ctx, item, scale);
  else drawPicture(ctx, item, scale);
}

/**
 * How far an item's drawing reaches past its rectangle, in world units: the
 * largest shadow (blur 24, three of its halves wide, offset 6), the pin above
 * the top edge and the selection's glow.
 */
export const ITEM_REACH = 48;

/** The world rectangle an item's drawing may touch. */
export function itemExtent(item: BoardItem): Rect {
  const r = item.rect;
  return {
    x: r.x - ITEM_REACH,
    y: r.y - ITEM_REACH,
    width: r.width + 2 * ITEM_REACH,
    height: r.height + 2 * ITEM_REACH,
  };
}

/**
 * The world rectangle a string's drawing may touch: its control points' box
 * and room for the glow (width 7b with a blur of 18/zoom, b = 2.5/zoom), the
 * arrowhead and the label box. These are sized on screen, so the room is in
 * screen units over the zoom.
 */
export function stringExtent(string: BoardConnection, s: Point, t: Point, zoom: number): Rect {
  const b = curveBounds(stringCurve(s, t));
  const fontSize = Math.max(9, 11 / zoom);
  const room = 40 / zoom + fontSize * string.label.length;
  return { x: b.x - room, y: b.y - room, width: b.width + 2 * room, height: b.height + 2 * room };
}

/** Whether two rectangles share any point, edges included. */
export function rectsMeet(a: Rect, b: Rect): boolean {
  return b.x <= a.x + a.width && b.x + b.width >= a.x && b.y <= a.y + a.height && b.y + b.height >= a.y;
}

/** Everything `drawItem` reads of an item, and its id, by which strings find it. */
export function traceItem(trace: DrawTrace, item: BoardItem): void {
  trace.put(item);
  trace.put(item.id);
  trace.put(item.x);
  trace.put(item.y);
  trace.put(item.selected);
  trace.put(item._pin);
  if (item.type === 'card') {
    trace.put(item.title);
    trace.put(item.body);
    trace.put(item.color);
    return;
  }
  trace.put(item.label);
  trace.put(item._img);
  trace.put(item.frameWidth);
  trace.put(item.pictureHeight);
  if (item.type === 'pdf') trace.put(item.pageCount);
}

/** Everything `drawConnection` reads of a string, its two pin anchors included. */
export function traceConnection(trace: DrawTrace, string: BoardConnection, s: Point, t: Point): void {
  trace.put(string);
  trace.put(string.color);
  trace.put(string.label);
  trace.put(string.selected);
  trace.put(s.x);
  trace.put(s.y);
  trace.put(t.x);
  trace.put(t.y);
}

const ARROW_TURN = 0.38;
/**
 * Below this zoom a string is drawn without its glow (a selected one keeps
 * it): with a large board in view a thousand blurred strokes cost several
 * frames, and strings that close together read the same without it.
 */
export const GLOW_MIN_ZOOM = 0.25;

/** Widths, blurs and the label size are divided by the zoom: a string keeps its on-screen weight. */
export function drawConnection(
  ctx: CanvasRenderingContext2D,
  string: BoardConnection,
  s: Point,
  t: Point,
  zoom: number,
  scale = transformScale(ctx),
): void {
  const c = stringColorValue(string.color);
  const curve = stringCurve(s, t);
  const sel = string.selected;
  const b = Math.max(0.5, (sel ? 2.5 : 1.5) / zoom);
  const path = () => {
    ctx.beginPath();
    ctx.moveTo(s.x, s.y);
    ctx.bezierCurveTo(curve.c1.x, curve.c1.y, curve.c2.x, curve.c2.y, t.x, t.y);
  };
  ctx.save();
  ctx.strokeStyle = c;
  ctx.lineCap = 'round';
  if (zoom >= GLOW_MIN_ZOOM || sel) {
    ctx.lineWidth = (sel ? 7 : 4) * b;
    ctx.globalAlpha = sel ? 0.35 : 0.18;
    // divided by the zoom like the widths: the glow stays the same on screen
    worldShadow(ctx, c, (sel ? 18 : 10) / zoom, 0, 0, scale);
    path();
    ctx.stroke();
  }

  ctx.shadowColor = 'transparent';
  ctx.shadowBlur = 0;
  ctx.globalAlpha = 0.9;
  ctx.lineWidth = b;
  path();
  ctx.stroke();

  const back = Math.atan2(t.y - curve.c2.y, t.x - curve.c2.x) + Math.PI;
  const head = 9 / zoom;
  ctx.beginPath();
  for (const turn of [ARROW_TURN, -ARROW_TURN]) {
    ctx.moveTo(t.x, t.y);
    ctx.lineTo(t.x + head * Math.cos(back + turn), t.y + head * Math.sin(back + turn));
  }
  ctx.stroke();

  const m = curve.mid;
  if (string.label !== '') {
    const F = Math.max(9, 11 / zoom);
    ctx.globalAlpha = 1;
    ctx.font = `${F}px system-ui,sans-serif`;
    const bw = ctx.measureText(string.label).width + 10 / zoom;
    const bh = 1.6 * F;
    roundRectPath(ctx, m.x - bw / 2, m.y - bh / 2, bw, bh, 3 / zoom);
    ctx.fillStyle = sel ? c : 'rgba(15,15,19,0.82)';
    ctx.fill();
    if (sel) {
      ctx.strokeStyle = 'rgba(255,255,255,0.6)';
      ctx.lineWidth = 0.8 / zoom;
      ctx.stroke();
    }
    ctx.fillStyle = sel ? '#fff' : c;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(string.label, m.x, m.y);
  } else if (sel) {
    ctx.globalAlpha = 0.85;
    ctx.beginPath();
    ctx.arc(m.x, m.y, 5 / zoom, 0, Math.PI * 2);
    ctx.fillStyle = c;
    ctx.fill();
    ctx.strokeStyle = 'rgba(255,255,255,0.7)';
    ctx.lineWidth = 1 / zoom;
    ctx.stroke();
  }
  ctx.restore();
}
