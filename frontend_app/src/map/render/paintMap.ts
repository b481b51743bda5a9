// The map drawn straight onto a 2D canvas: the same geometry and look as the
// connection and node layers (Connections.tsx, Nodes.tsx) show without any
// editor state, for pictures of maps too large to pass through SVG text.
// Element for element it follows those layers' drawing; a browser test
// compares the two pixel by pixel, so a change to one shows up against the
// other.
import { Calendar, Map as MapIcon, Paperclip } from 'lucide-react';
import { ROOT_ID, type MapNode, type RootSide } from '../document';
import { lookupIcon, type IconDrawing } from '../icons/iconRegistry';
import {
  CHECKBOX_PAD,
  CHECKBOX_SIZE,
  FOOTER_ROW_H,
  ICON_PAD,
  ICON_PAD_ONCE,
  ICON_SIZE,
  LINE_HEIGHT,
  NODE_TEXT_SIZE,
  PROGRESS_SIZE,
  ROOT_TEXT_SIZE,
} from '../layout/constants';
import type { LayoutBox, LayoutMap } from '../layout/layoutTree';
import { nodeGeometry, type NodeGeometry } from '../layout/nodeGeometry';
import { countChecked } from '../treeQueries';
import { nodeColour } from '../../shared';
import { rootSideOf, type ConnectionSegment } from './connectionSegments';
import { formatBadgeDate } from './formatBadgeDate';
import { safePictureUrl } from './paint';

/** One shape of an icon, in the icon's 24-unit box: stroked, and filled when `fill` says so. */
export interface IconShape {
  path: Path2D;
  fill: boolean;
}

/** A decoded picture and its size. */
export interface PaintedPicture {
  image: CanvasImageSource;
  width: number;
  height: number;
}

/** What painting needs from its surroundings. */
export interface MapPaintContext {
  ctx: CanvasRenderingContext2D;
  /** A colour text with its `var(--name)` parts resolved. */
  colour: (value: string) => string;
  /** The drawing's font family. */
  fontFamily: string;
  /** An icon's shapes; null draws nothing. */
  icon: (drawing: IconDrawing) => readonly IconShape[] | null;
  /** A node picture's decoded thumbnail; null draws nothing (a picture that failed to load). */
  picture: (url: string) => PaintedPicture | null;
}

/** The icons the node layer draws besides a node's own. */
export const BADGE_ICONS: readonly IconDrawing[] = [Calendar, Paperclip, MapIcon];

const MAX_TAG_CHIPS = 5;
const TAG_MAX_CHARS = 14;
const ROUND = Math.PI * 2;

type Anchor = 'start' | 'middle' | 'end';

interface TextStyle {
  size: number;
  weight?: string | number;
  fill: string;
  anchor?: Anchor;
  /** The text's y is its central baseline; otherwise its alphabetic one. */
  central?: boolean;
  /** Only text on a central baseline is underlined in the node layer. */
  underline?: boolean;
}

const ALIGN: Record<Anchor, CanvasTextAlign> = { start: 'left', middle: 'center', end: 'right' };
// An underline as Chromium draws one under SVG text on a central baseline: a
// tenth of the font size thick, its top seven tenths of the font's descent
// (rounded up) under the alphabetic baseline.
const UNDERLINE_THICKNESS = 0.1;
const UNDERLINE_DEPTH = 0.7;

interface FontPlace {
  /** From the central baseline down to the alphabetic one. */
  shift: number;
  descent: number;
}

// SVG's central baseline lies half the font box's ascent less its descent
// above the alphabetic one; the canvas's "middle" lies elsewhere, so text is
// placed by its alphabetic baseline. One measure per font.
const fontPlaces = new Map<string, FontPlace>();

function fontPlace(ctx: CanvasRenderingContext2D, font: string): FontPlace {
  let place = fontPlaces.get(font);
  if (!place) {
    const m = ctx.measureText('H');
    place = { shift: (m.fontBoundingBoxAscent - m.fontBoundingBoxDescent) / 2, descent: m.fontBoundingBoxDescent };
    fontPlaces.set(font, place);
  }
  return place;
}

function paintText(p: MapPaintContext, text: string, x: number, y: number, style: TextStyle): void {
  const { ctx } = p;
  const font = `${style.weight ?? 'normal'} ${style.size}px ${p.fontFamily}`;
  ctx.font = font;
  ctx.fillStyle = p.colour(style.fill);
  ctx.textAlign = ALIGN[style.anchor ?? 'start'];
  ctx.textBaseline = 'alphabetic';
  const place = style.central ? fontPlace(ctx, font) : null;
  const baseline = place ? y + place.shift : y;
  ctx.fillText(text, x, baseline);
  if (style.underline && place) {
    const width = ctx.measureText(text).width;
    const left = style.anchor === 'middle' ? x - width / 2 : style.anchor === 'end' ? x - width : x;
    const top = baseline + Math.ceil(UNDERLINE_DEPTH * place.descent);
    ctx.fillRect(left, top, width, UNDERLINE_THICKNESS * style.size);
  }
}

interface ShapeStyle {
  fill?: string | null;
  stroke?: string | null;
  width?: number;
  opacity?: number;
}

/** Fills then strokes the current path, as SVG paints a shape. */
function paintShape(p: MapPaintContext, style: ShapeStyle): void {
  const { ctx } = p;
  ctx.globalAlpha = style.opacity ?? 1;
  if (style.fill && style.fill !== 'none') {
    ctx.fillStyle = p.colour(style.fill);
    ctx.fill();
  }
  if (style.stroke && style.stroke !== 'none') {
    ctx.strokeStyle = p.colour(style.stroke);
    ctx.lineWidth = style.width ?? 1;
    ctx.stroke();
  }
  ctx.globalAlpha = 1;
}

function rectPath(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r = 0): void {
  ctx.beginPath();
  if (r > 0) ctx.roundRect(x, y, w, h, Math.min(r, w / 2, h / 2));
  else ctx.rect(x, y, w, h);
}

function circlePath(ctx: CanvasRenderingContext2D, cx: number, cy: number, r: number): void {
  ctx.beginPath();
  ctx.arc(cx, cy, r, 0, ROUND);
}

function line(p: MapPaintContext, x1: number, x2: number, y: number, stroke: string, width: number): void {
  const { ctx } = p;
  ctx.beginPath();
  ctx.moveTo(x1, y);
  ctx.lineTo(x2, y);
  ctx.lineCap = 'butt';
  paintShape(p, { stroke, width });
}

/** An icon in an x, y, size box, stroked in `colour` with round ends, as the icon components draw it. */
function paintIcon(p: MapPaintContext, drawing: IconDrawing, x: number, y: number, size: number, colour: string): void {
  const shapes = p.icon(drawing);
  if (!shapes) return;
  const { ctx } = p;
  ctx.save();
  ctx.translate(x, y);
  ctx.scale(size / 24, size / 24);
  const ink = p.colour(colour);
  ctx.strokeStyle = ink;
  ctx.fillStyle = ink;
  ctx.lineWidth = 2;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  for (const shape of shapes) {
    if (shape.fill) ctx.fill(shape.path);
    ctx.stroke(shape.path);
  }
  ctx.restore();
}

interface Look {
  fill: string;
  text: string;
  stroke: string;
  strokeWidth: number;
  own: string | null;
}

// The node layer's look of a node that is neither selected nor a drop target.
function lookOf(node: MapNode, isRoot: boolean): Look {
  const own = nodeColour(node.color);
  return {
    fill: own ?? (isRoot ? 'var(--mm-root-fill)' : 'var(--mm-node-fill)'),
    text: own ? '#ffffff' : isRoot ? 'var(--mm-root-text)' : 'var(--mm-node-text)',
    stroke: own ?? (isRoot ? 'var(--mm-root-stroke)' : 'var(--mm-node-stroke)'),
    strokeWidth: 1.5,
    own,
  };
}

const dividerInk = (own: boolean) => (own ? '#ffffff22' : 'var(--mm-node-stroke)');

function dateBadge(p: MapPaintContext, node: MapNode, box: LayoutBox): void {
  const cx = box.x + box.w / 2;
  paintIcon(p, Calendar, cx - 52, box.y - 32, 16, 'var(--accent)');
  paintText(p, formatBadgeDate(node.startDate), cx - 33, box.y - 25, { size: 11, weight: 500, fill: 'var(--accent)' });
  paintText(p, formatBadgeDate(node.endDate), cx - 33, box.y - 12, { size: 11, fill: 'var(--mm-statusbar-text)' });
}

function metaBand(p: MapPaintContext, box: LayoutBox, g: NodeGeometry, look: Look): void {
  const { parts } = box;
  const right = box.x + box.w;
  const count = parts.attachmentCount;
  const pillW = count > 1 ? 28 : 18;
  const pillCx = right - (parts.hasNote ? 26 : 11);
  const onColour = look.own !== null;
  line(p, box.x + 6, right - 6, g.tagTopY, dividerInk(onColour), 0.5);
  if (count > 0) {
    rectPath(p.ctx, pillCx - pillW / 2, g.metaCentreY - 7, pillW, 14, 7);
    paintShape(p, { fill: onColour ? 'rgba(15, 23, 42, 0.34)' : 'rgba(15, 23, 42, 0.82)' });
    const ink = onColour ? '#ffffffcc' : '#cbd5e1';
    paintIcon(p, Paperclip, pillCx - pillW / 2 + 4, g.metaCentreY - 5, 10, ink);
    if (count > 1)
      paintText(p, String(count), pillCx + 7, g.metaCentreY, {
        size: 8.5,
        weight: 'bold',
        fill: ink,
        anchor: 'middle',
        central: true,
      });
  }
  if (parts.hasNote) {
    circlePath(p.ctx, right - 7, g.metaCentreY, 5);
    paintShape(p, { fill: '#f59e0b' });
  }
}

function tagBand(p: MapPaintContext, box: LayoutBox, g: NodeGeometry, look: Look): void {
  const chips = box.parts.tags.slice(0, MAX_TAG_CHIPS).map((name) => {
    const chars = [...name];
    const shown = chars.length > TAG_MAX_CHARS ? `${chars.slice(0, TAG_MAX_CHARS - 1).join('')}…` : name;
    const width = Math.min(box.w - 8, Math.max(18, 8 + [...shown].length * 5.5));
    return { shown, width };
  });
  const rowWidth = chips.reduce((sum, c) => sum + c.width, 0) + 3 * Math.max(0, chips.length - 1);
  line(p, box.x + 6, box.x + box.w - 6, g.tagBottomY, dividerInk(look.own !== null), 0.5);
  let x = box.x + Math.max(4, (box.w - rowWidth) / 2);
  const y = g.tagTopY + 2.5;
  for (const chip of chips) {
    // Each chip is a group at 0.92 opacity in the node layer.
    rectPath(p.ctx, x, y, chip.width, 13, 6.5);
    paintShape(p, { fill: 'var(--accent)', opacity: 0.92 });
    p.ctx.globalAlpha = 0.92;
    paintText(p, chip.shown, x + chip.width / 2, y + 6.5, {
      size: 8.5,
      weight: 'bold',
      fill: '#ffffff',
      anchor: 'middle',
      central: true,
    });
    p.ctx.globalAlpha = 1;
    x += chip.width + 3;
  }
}

function picture(p: MapPaintContext, box: LayoutBox, g: NodeGeometry): void {
  const image = box.parts.image;
  const thumb = safePictureUrl(image?.thumb);
  if (!image || !thumb) return;
  const decoded = p.picture(thumb);
  if (!decoded || !(decoded.width > 0) || !(decoded.height > 0)) return;
  const x = box.x + (box.w - image.w) / 2;
  const y = g.imageY;
  // Centred and cut to fill the box, with rounded corners.
  const k = Math.max(image.w / decoded.width, image.h / decoded.height);
  const sw = image.w / k;
  const sh = image.h / k;
  const { ctx } = p;
  ctx.save();
  rectPath(ctx, x, y, image.w, image.h, 5);
  ctx.clip();
  ctx.drawImage(decoded.image, (decoded.width - sw) / 2, (decoded.height - sh) / 2, sw, sh, x, y, image.w, image.h);
  ctx.restore();
}

function checkbox(p: MapPaintContext, node: MapNode, box: LayoutBox, g: NodeGeometry, look: Look): void {
  const checked = node.checked === true;
  const x = box.x + 16;
  const y = g.centreY - CHECKBOX_SIZE / 2;
  rectPath(p.ctx, x, y, CHECKBOX_SIZE, CHECKBOX_SIZE, 3);
  paintShape(p, {
    fill: checked ? 'var(--accent)' : null,
    stroke: checked ? 'var(--accent)' : look.own ? '#ffffff88' : 'var(--mm-node-stroke)',
    width: 1.5,
  });
  if (!checked) return;
  const { ctx } = p;
  ctx.beginPath();
  ctx.moveTo(x + 4, y + 8.5);
  ctx.lineTo(x + 7, y + 11.5);
  ctx.lineTo(x + 12.5, y + 5);
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  paintShape(p, { stroke: '#ffffff', width: 2 });
  ctx.lineJoin = 'miter';
}

function progressPie(p: MapPaintContext, cx: number, cy: number, value: number): void {
  const { ctx } = p;
  const r = PROGRESS_SIZE / 2;
  if (value >= 100) {
    circlePath(ctx, cx, cy, r);
    paintShape(p, { fill: '#16a34a' });
    ctx.beginPath();
    ctx.moveTo(cx - 7, cy);
    ctx.lineTo(cx - 2, cy + 5);
    ctx.lineTo(cx + 7, cy - 5);
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    paintShape(p, { stroke: '#ffffff', width: 2.5 });
    ctx.lineJoin = 'miter';
    return;
  }
  circlePath(ctx, cx, cy, r);
  paintShape(p, { fill: 'var(--mm-node-fill)', stroke: 'var(--mm-node-stroke)', width: 1.5 });
  if (value > 0) {
    // Clockwise from twelve o'clock.
    ctx.beginPath();
    ctx.moveTo(cx, cy);
    ctx.lineTo(cx, cy - r);
    ctx.arc(cx, cy, r, -Math.PI / 2, -Math.PI / 2 + (value * 3.6 * Math.PI) / 180);
    ctx.closePath();
    paintShape(p, { fill: 'var(--accent)', opacity: 0.8 });
  }
  paintText(p, `${value}%`, cx, cy, {
    size: 11,
    weight: 'bold',
    fill: 'var(--mm-node-text)',
    anchor: 'middle',
    central: true,
  });
}

function footer(p: MapPaintContext, node: MapNode, box: LayoutBox, g: NodeGeometry, look: Look): void {
  const onColour = look.own !== null;
  const ink = onColour ? '#ffffff' : 'var(--accent)';
  let top = g.footerTopY;
  const link = box.parts.link;
  if (link) {
    line(p, box.x + 4, box.x + box.w - 4, top, dividerInk(onColour), 0.5);
    paintIcon(p, MapIcon, box.x + 8, top + 4, 10, ink);
    paintText(p, link.label, box.x + 20, top + FOOTER_ROW_H / 2, { size: 10, weight: 600, fill: ink, central: true });
    top += FOOTER_ROW_H;
  }
  for (const url of node.urls ?? []) {
    const address = typeof url?.url === 'string' ? url.url : '';
    const label = typeof url?.label === 'string' && url.label !== '' ? url.label : address;
    line(p, box.x + 4, box.x + box.w - 4, top, dividerInk(onColour), 0.5);
    paintText(p, label, box.x + 8, top + FOOTER_ROW_H / 2, {
      size: 10.5,
      weight: 600,
      fill: ink,
      central: true,
      underline: true,
    });
    top += FOOTER_ROW_H;
  }
}

function collapseButton(p: MapPaintContext, cx: number, cy: number, label: string): void {
  circlePath(p.ctx, cx, cy, 8);
  paintShape(p, { fill: 'var(--mm-collapse-fill)', stroke: 'var(--mm-collapse-stroke)', width: 1.5 });
  paintText(p, label, cx, cy, {
    size: 11,
    weight: 'bold',
    fill: 'var(--mm-collapse-text)',
    anchor: 'middle',
    central: true,
  });
}

function collapseButtons(
  p: MapPaintContext,
  node: MapNode,
  box: LayoutBox,
  isRoot: boolean,
  hiddenSides: Partial<Record<RootSide, boolean>> | undefined,
): void {
  const children = node.children ?? [];
  if (children.length === 0) return;
  const cy = box.y + box.h / 2;
  if (!isRoot) {
    const cx = box.direction === 'left' ? box.x - 1 : box.x + box.w + 1;
    collapseButton(p, cx, cy, node.collapsed ? `+${children.length}` : '−');
    return;
  }
  for (const side of ['left', 'right'] as const) {
    const count = children.filter((c) => rootSideOf(c) === side).length;
    if (count === 0) continue;
    const hidden = Boolean(hiddenSides?.[side]) || Boolean(node.collapsed);
    collapseButton(p, side === 'left' ? box.x - 1 : box.x + box.w + 1, cy, hidden ? `+${count}` : '−');
  }
}

/** One node, as the node layer draws it with no editor state. */
export function paintMapNode(
  p: MapPaintContext,
  node: MapNode,
  box: LayoutBox,
  root: MapNode,
  hiddenSides?: Partial<Record<RootSide, boolean>>,
): void {
  const { ctx } = p;
  const { parts } = box;
  const isRoot = node === root || node.id === ROOT_ID;
  const look = lookOf(node, isRoot);
  const g = nodeGeometry(box, parts);
  ctx.lineCap = 'butt';
  ctx.lineJoin = 'miter';

  rectPath(ctx, box.x, box.y, box.w, box.h, isRoot ? 18 : 8);
  paintShape(p, { fill: look.fill, stroke: look.stroke, width: look.strokeWidth });
  if (parts.hasDate) dateBadge(p, node, box);
  if (parts.topMetaH > 0) metaBand(p, box, g, look);
  if (parts.topTagH > 0) tagBand(p, box, g, look);
  picture(p, box, g);
  if (parts.hasCheckbox) checkbox(p, node, box, g, look);
  const iconStart = box.x + 16 + (parts.hasCheckbox ? CHECKBOX_PAD : 0);
  (node.icons ?? []).forEach((name, i) => {
    const drawing = lookupIcon(name);
    if (drawing) paintIcon(p, drawing, iconStart + i * ICON_PAD, g.centreY - ICON_SIZE / 2, ICON_SIZE, look.text);
  });
  if (parts.hasProgress) {
    const cx =
      iconStart + 2 + (parts.iconCount > 0 ? ICON_PAD * parts.iconCount + ICON_PAD_ONCE : 0) + PROGRESS_SIZE / 2;
    progressPie(p, cx, g.centreY, Number(node.progress) || 0);
  }
  parts.lines.forEach((text, i) =>
    paintText(p, text, g.textCentreX, g.lineStartY + i * LINE_HEIGHT, {
      size: isRoot ? ROOT_TEXT_SIZE : NODE_TEXT_SIZE,
      weight: isRoot ? 'bold' : 'normal',
      fill: look.text,
      anchor: 'middle',
      central: true,
    }),
  );
  const counts = parts.hasCheckbox && (node.children?.length ?? 0) > 0 ? countChecked(node) : null;
  if (counts && counts.total > 0)
    paintText(p, `${counts.checked}/${counts.total}`, box.x + box.w - 8, g.bodyTopY + g.bodyH - 6, {
      size: 9,
      fill: look.own ? '#ffffff99' : 'var(--mm-statusbar-text)',
      anchor: 'end',
    });
  if (parts.footerH > 0) footer(p, node, box, g, look);
  collapseButtons(p, node, box, isRoot, hiddenSides);
}

/** The nodes in the node layer's order: each parent before its children, collapsed branches and hidden root sides left out. */
export function mapPaintOrder(
  root: MapNode,
  layout: LayoutMap,
  hiddenSides?: Partial<Record<RootSide, boolean>>,
): MapNode[] {
  const out: MapNode[] = [];
  const stack: MapNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop() as MapNode;
    if (!layout.has(node.id)) continue;
    out.push(node);
    if (node.collapsed) continue;
    const children = node.children ?? [];
    for (let i = children.length - 1; i >= 0; i -= 1) {
      const child = children[i] as MapNode;
      if (node === root && hiddenSides?.[rootSideOf(child)]) continue;
      stack.push(child);
    }
  }
  return out;
}

/** Connection curves as the connection layer strokes them: 2 wide with round ends, in their branch's colour. */
export function paintMapConnections(p: MapPaintContext, segments: readonly ConnectionSegment[]): void {
  const { ctx } = p;
  ctx.globalAlpha = 1;
  ctx.lineWidth = 2;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'miter';
  for (const segment of segments) {
    ctx.strokeStyle = p.colour(segment.colour);
    ctx.stroke(new Path2D(segment.d));
  }
}
