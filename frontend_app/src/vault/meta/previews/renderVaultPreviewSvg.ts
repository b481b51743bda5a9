// A small picture of a map for the lobby, drawn as SVG text from the tree
// layout. Everything that comes from the document is escaped or validated:
// the text lands inside markup that the browser later loads as a picture.
import { nodeColour } from '../../../shared';
import {
  DEFAULT_IMAGE_SIZES,
  edgePath,
  layoutTree,
  lookupIcon,
  measureNode,
  nodeGeometry,
  ROOT_ID,
  type ImageSizes,
  type LayoutBox,
  type MapDocument,
  type MapNode,
} from '../../../map';

export type PreviewTheme = 'dark' | 'light';

export interface PreviewPalette {
  canvas: string;
  dot: string;
  connector: string;
  rootFill: string;
  rootText: string;
  nodeFill: string;
  nodeStroke: string;
  nodeText: string;
}

export const PREVIEW_PALETTES: Readonly<Record<PreviewTheme, PreviewPalette>> = Object.freeze({
  dark: {
    canvas: '#0f172a',
    dot: 'rgba(148,163,184,0.14)',
    connector: '#7C3AED',
    rootFill: '#7C3AED',
    rootText: '#ffffff',
    nodeFill: '#1e293b',
    nodeStroke: '#334155',
    nodeText: '#e2e8f0',
  },
  light: {
    canvas: '#f1f5f9',
    dot: 'rgba(100,116,139,0.12)',
    connector: '#7C3AED',
    rootFill: '#7C3AED',
    rootText: '#ffffff',
    nodeFill: '#ffffff',
    nodeStroke: '#cbd5e1',
    nodeText: '#1e293b',
  },
});

const FONT_FAMILY = 'ui-sans-serif, system-ui, sans-serif';
const TAG_FILL = '#7C3AED';
const NOTE_MARK = '#f59e0b';
const DONE_FILL = '#22c55e';

const ENTITIES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' };

export function escapeSvgText(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ENTITIES[c] as string);
}

export function truncatePreviewText(text: unknown, max = 18): string {
  const flat = typeof text === 'string' ? text.replace(/\s+/g, ' ').trim() : '';
  if (flat === '') return 'Untitled';
  const chars = Array.from(flat);
  return chars.length > max ? `${chars.slice(0, max - 1).join('')}...` : flat;
}

/** Only inline raster pictures are drawn: no outside address is ever fetched by a preview. */
export function previewImageHref(value: unknown): string | null {
  return typeof value === 'string' && /^data:image\/(?:png|jpeg|jpg|webp|gif);base64,[A-Za-z0-9+/=\s]*$/.test(value)
    ? value
    : null;
}

const n = (v: number) => {
  const r = Math.round(v * 100) / 100;
  return Object.is(r, -0) ? '0' : `${r}`;
};

type IconNode = ReadonlyArray<readonly [string, Record<string, string | number>]>;

/** The drawing data behind a registered icon component, read without rendering React. */
function iconNodeOf(name: string): IconNode | null {
  const icon = lookupIcon(name) as unknown as { render?: (props: object, ref: null) => unknown } | null;
  if (!icon || typeof icon.render !== 'function') return null;
  try {
    const element = icon.render({}, null) as { props?: { icon?: { node?: unknown }; iconNode?: unknown } } | null;
    const node = element?.props?.icon?.node ?? element?.props?.iconNode;
    return Array.isArray(node) ? (node as IconNode) : null;
  } catch {
    return null;
  }
}

const SAFE_TAG = /^[a-z]+$/;
const SAFE_ATTR = /^[a-zA-Z-]+$/;

function iconSvg(node: IconNode, x: number, y: number, size: number, stroke: string): string {
  const parts: string[] = [];
  for (const [tag, attrs] of node) {
    if (!SAFE_TAG.test(tag)) continue;
    const attributes = Object.entries(attrs)
      .filter(([key]) => key !== 'key' && SAFE_ATTR.test(key))
      .map(([key, value]) => `${key}="${escapeSvgText(String(value))}"`)
      .join(' ');
    parts.push(`<${tag} ${attributes}/>`);
  }
  return (
    `<svg x="${n(x)}" y="${n(y)}" width="${n(size)}" height="${n(size)}" viewBox="0 0 24 24" fill="none" ` +
    `stroke="${stroke}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">${parts.join('')}</svg>`
  );
}

interface Mapping {
  s: number;
  ox: number;
  oy: number;
}

function edgeColors(root: MapNode, palette: PreviewPalette): Map<string, string> {
  const out = new Map<string, string>();
  const stack: Array<[MapNode, string | null]> = [[root, nodeColour(root.color)]];
  while (stack.length > 0) {
    const [node, inherited] = stack.pop() as [MapNode, string | null];
    for (const child of node.children ?? []) {
      const own = nodeColour(child.color) ?? inherited;
      out.set(child.id, own ?? palette.connector);
      stack.push([child, own]);
    }
  }
  return out;
}

function drawNode(box: LayoutBox, m: Mapping, palette: PreviewPalette, clipId: string): string {
  const { s } = m;
  const node = box.node;
  const isRoot = node.id === ROOT_ID;
  const color = nodeColour(node.color);
  const x = box.x * s + m.ox;
  const y = box.y * s + m.oy;
  const w = Math.max(24, box.w * s);
  const h = Math.max(16, box.h * s);
  const g = nodeGeometry(box, box.parts);
  const mapY = (v: number) => v * s + m.oy;
  const fill = color ?? (isRoot ? palette.rootFill : palette.nodeFill);
  const stroke = color ?? (isRoot ? palette.rootFill : palette.nodeStroke);
  const text = color ? '#ffffff' : isRoot ? palette.rootText : palette.nodeText;
  const out: string[] = [];

  out.push(
    `<rect x="${n(x)}" y="${n(y)}" width="${n(w)}" height="${n(h)}" rx="${n((isRoot ? 18 : 8) * s)}" ` +
      `fill="${fill}" stroke="${stroke}" stroke-width="${n(Math.max(0.8, s))}"/>`,
  );

  const tags = (node.tags ?? []).filter((t): t is string => typeof t === 'string').slice(0, 4);
  if (tags.length > 0) {
    const lineY = mapY(g.tagBottomY);
    out.push(
      `<line x1="${n(x + 4 * s)}" y1="${n(lineY)}" x2="${n(x + w - 4 * s)}" y2="${n(lineY)}" ` +
        `stroke="${color ? '#ffffff22' : palette.nodeStroke}" stroke-width="${n(Math.max(0.35, 0.6 * s))}"/>`,
    );
    let chipX = x + 6 * s;
    const chipY = mapY(g.tagTopY) + 2 * s;
    const chipH = 11 * s;
    for (const tag of tags) {
      if (chipX > x + w - 18 * s) break;
      const label = truncatePreviewText(tag, 12);
      const chipW = Math.min(w - 12 * s, Math.max(16 * s, (6 + 4.6 * Array.from(label).length) * s));
      out.push(
        `<rect x="${n(chipX)}" y="${n(chipY)}" width="${n(chipW)}" height="${n(chipH)}" rx="${n(chipH / 2)}" ` +
          `fill="${TAG_FILL}" fill-opacity="0.92"/>` +
          `<text x="${n(chipX + chipW / 2)}" y="${n(chipY + chipH / 2)}" text-anchor="middle" dominant-baseline="central" ` +
          `font-family="${FONT_FAMILY}" font-size="${n(Math.max(4.5, 7 * s))}" font-weight="700" fill="#ffffff">` +
          `${escapeSvgText(label)}</text>`,
      );
      chipX += chipW + 3 * s;
    }
  }

  const image = box.parts.image;
  const href = image ? previewImageHref(image.thumb) : null;
  if (image && href) {
    const iw = image.w * s;
    const ih = image.h * s;
    const ix = x + w / 2 - iw / 2;
    const iy = mapY(g.imageY);
    const r = Math.max(1, 5 * s);
    out.push(
      `<clipPath id="${clipId}"><rect x="${n(ix)}" y="${n(iy)}" width="${n(iw)}" height="${n(ih)}" rx="${n(r)}"/></clipPath>` +
        `<image href="${escapeSvgText(href)}" x="${n(ix)}" y="${n(iy)}" width="${n(iw)}" height="${n(ih)}" ` +
        `preserveAspectRatio="xMidYMid slice" clip-path="url(#${clipId})"/>`,
    );
  }

  const centreY = mapY(g.centreY);
  const icons = (node.icons ?? []).filter((i): i is string => typeof i === 'string').slice(0, 4);
  const iconSize = 16 * s;
  icons.forEach((name, i) => {
    const ix = x + 4 * s + i * (iconSize + 2 * s);
    const drawing = iconNodeOf(name);
    if (drawing) out.push(iconSvg(drawing, ix, centreY - iconSize / 2, iconSize, text));
    else
      out.push(
        `<circle cx="${n(ix + iconSize / 2)}" cy="${n(centreY)}" r="${n(Math.max(1.2, 2.4 * s))}" fill="none" ` +
          `stroke="${text}" stroke-width="${n(Math.max(0.6, 1.1 * s))}"/>`,
      );
  });

  const label = truncatePreviewText(node.text, isRoot ? 22 : 18);
  const textX = x + w / 2 + (icons.length * 18 * s) / 4;
  out.push(
    `<text x="${n(textX)}" y="${n(centreY)}" text-anchor="middle" dominant-baseline="central" ` +
      `font-family="${FONT_FAMILY}" font-size="${n(isRoot ? Math.max(8, 15 * s) : Math.max(7, 13 * s))}" ` +
      `font-weight="${isRoot ? 700 : 500}" fill="${text}">${escapeSvgText(label)}</text>`,
  );

  const hasNote = box.parts.hasNote;
  if (hasNote) {
    const r = Math.max(2, 3.5 * s);
    out.push(`<circle cx="${n(x + w - 2 * s - r)}" cy="${n(mapY(g.metaCentreY))}" r="${n(r)}" fill="${NOTE_MARK}"/>`);
  }
  if (box.parts.attachmentCount > 0) {
    const r = Math.max(1.5, 2.8 * s);
    const cx = x + w - r - 2 * s;
    const cy = y + (hasNote ? 11 : 1) * s + r + (hasNote ? 6 * s : 2 * s);
    out.push(
      `<circle cx="${n(cx)}" cy="${n(cy)}" r="${n(r + 1.5 * s)}" fill="${palette.nodeStroke}"/>` +
        `<text x="${n(cx)}" y="${n(cy)}" text-anchor="middle" dominant-baseline="central" ` +
        `font-size="${n(Math.max(4, 7 * s))}" fill="${palette.nodeText}">📎</text>`,
    );
  }

  const progress = node.progress;
  if (typeof progress === 'number' && Number.isFinite(progress) && progress >= 0) {
    const r = Math.max(4, 8 * s);
    const cx = x + 4 * s + r;
    const cy = y + h - r - 2 * s;
    if (progress >= 100) {
      out.push(
        `<circle cx="${n(cx)}" cy="${n(cy)}" r="${n(r)}" fill="${DONE_FILL}"/>` +
          `<path d="M ${n(cx - r * 0.45)},${n(cy)} L ${n(cx - r * 0.1)},${n(cy + r * 0.35)} L ${n(cx + r * 0.45)},${n(cy - r * 0.35)}" ` +
          `fill="none" stroke="#ffffff" stroke-width="${n(Math.max(0.8, 1.5 * s))}" stroke-linecap="round"/>`,
      );
    } else {
      const angle = (progress / 100) * 2 * Math.PI;
      const ex = cx + r * Math.sin(angle);
      const ey = cy - r * Math.cos(angle);
      out.push(
        `<circle cx="${n(cx)}" cy="${n(cy)}" r="${n(r)}" fill="${fill}" stroke="${stroke}" stroke-width="${n(Math.max(0.5, s))}"/>` +
          `<path d="M ${n(cx)},${n(cy)} L ${n(cx)},${n(cy - r)} A ${n(r)},${n(r)} 0 ${angle > Math.PI ? 1 : 0} 1 ${n(ex)},${n(ey)} Z" fill="${TAG_FILL}"/>` +
          `<text x="${n(cx)}" y="${n(cy)}" text-anchor="middle" dominant-baseline="central" font-family="${FONT_FAMILY}" ` +
          `font-size="${n(Math.max(4, 7 * s))}" fill="${text}">${n(progress)}%</text>`,
      );
    }
  }
  return out.join('');
}

export function renderVaultPreviewSvg(
  document: Pick<MapDocument, 'root'> & { image_sizes?: Partial<ImageSizes> | null },
  theme: PreviewTheme,
  width = 760,
  height = 260,
): string {
  const palette = PREVIEW_PALETTES[theme];
  const imageSizes: ImageSizes = { ...DEFAULT_IMAGE_SIZES, ...(document.image_sizes ?? {}) };
  const boxes = layoutTree(document.root, 0, 0, (node) => measureNode(node, { imageSizes }));

  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const b of boxes.values()) {
    minX = Math.min(minX, b.x);
    minY = Math.min(minY, b.y);
    maxX = Math.max(maxX, b.x + b.w);
    maxY = Math.max(maxY, b.y + b.h);
  }
  const cw = Math.max(1, maxX - minX);
  const ch = Math.max(1, maxY - minY);
  const s = Math.min((width - 40) / cw, (height - 40) / ch);
  const m: Mapping = { s, ox: (width - cw * s) / 2 - minX * s, oy: (height - ch * s) / 2 - minY * s };

  const colors = edgeColors(document.root, palette);
  const edges: string[] = [];
  for (const parent of boxes.values()) {
    if (parent.node.collapsed) continue;
    for (const child of parent.node.children ?? []) {
      const cb = boxes.get(child.id);
      if (!cb) continue;
      const left = cb.x < parent.x;
      const x1 = (left ? parent.x : parent.x + parent.w) * s + m.ox;
      const y1 = (parent.y + parent.h / 2) * s + m.oy;
      const x2 = (left ? cb.x + cb.w : cb.x) * s + m.ox;
      const y2 = (cb.y + cb.h / 2) * s + m.oy;
      edges.push(
        `<path d="${edgePath(+n(x1), +n(y1), +n(x2), +n(y2))}" fill="none" stroke="${colors.get(child.id) ?? palette.connector}" ` +
          `stroke-width="${n(Math.max(1.2, 2 * s))}" stroke-linecap="round"/>`,
      );
    }
  }
  const nodes: string[] = [];
  let clip = 0;
  for (const box of boxes.values()) nodes.push(drawNode(box, m, palette, `pic${(clip += 1)}`));

  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">` +
    `<defs><pattern id="dots" width="24" height="24" patternUnits="userSpaceOnUse">` +
    `<circle cx="2" cy="2" r="1" fill="${palette.dot}"/></pattern></defs>` +
    `<rect width="${width}" height="${height}" fill="${palette.canvas}"/>` +
    `<rect width="${width}" height="${height}" fill="url(#dots)"/>` +
    edges.join('') +
    nodes.join('') +
    `</svg>`
  );
}

export function svgDataUrl(svg: string): string {
  return `data:image/svg+xml;charset=UTF-8,${encodeURIComponent(svg)}`;
}
