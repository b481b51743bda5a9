import { ROOT_ID, type ImageSizes, type MapNode, type NodeImage } from '../document';
import {
  BODY_EXTRA,
  CHECKBOX_PAD,
  DATE_BADGE_EXTRA,
  FOOTER_ROW_H,
  ICON_PAD,
  ICON_PAD_ONCE,
  IMAGE_BAND_EXTRA,
  LINE_HEIGHT,
  MEASURE_TEXT_SIZE,
  META_BAND_H,
  MIN_BODY_HEIGHT,
  MIN_NODE_WIDTH,
  MIN_TEXT_WIDTH_WITH_LINKS,
  PAD_X,
  PROGRESS_PAD,
  ROOT_TEXT_SIZE,
  ROOT_TEXT_WEIGHT,
  TAG_BAND_H,
  VAULT_LINK_EXTRA,
  VAULT_LINK_TEXT_SIZE,
} from './constants';
import { scaledImageSize } from './imageSize';
import { textWidth } from './textWidth';
import { visibleTextLines } from './textLines';

/** What a node shows, and the bands it needs, as the layout and the drawing read it. */
export interface NodeParts {
  lines: string[];
  iconCount: number;
  urlCount: number;
  tags: string[];
  tagCount: number;
  link: { id: string; label: string } | null;
  hasCheckbox: boolean;
  hasProgress: boolean;
  hasNote: boolean;
  attachmentCount: number;
  hasDate: boolean;
  image: NodeImage | null;
  leftPad: number;
  topMetaH: number;
  topTagH: number;
  imageBandH: number;
  footerH: number;
  visualTopExtra: number;
}

export interface MeasureOptions {
  /** The editor passes the node's merged attachment count; otherwise the node's own list counts. */
  attachmentCount?: number;
  imageSizes?: Partial<ImageSizes> | null;
}

export function measureNode(node: MapNode, options: MeasureOptions = {}): NodeParts {
  const lines = visibleTextLines(node.text);
  const iconCount = node.icons?.length ?? 0;
  const urlCount = node.urls?.length ?? 0;
  const tags = node.tags ?? [];
  const link = node.link && node.link.id ? { id: node.link.id, label: node.link.label || node.link.id } : null;
  const hasCheckbox = node.checked !== null && node.checked !== undefined;
  const hasProgress = node.progress !== null && node.progress !== undefined;
  const hasNote = (node.notes ?? '').trim() !== '';
  const attachmentCount = options.attachmentCount ?? node.attachments?.length ?? 0;
  const hasDate = Boolean(node.startDate || node.endDate);
  const image = node.image?.thumb ? { ...node.image, ...scaledImageSize(node.image, options.imageSizes) } : null;
  const leftPad =
    (hasCheckbox ? CHECKBOX_PAD : 0) +
    (iconCount > 0 ? ICON_PAD * iconCount + ICON_PAD_ONCE : 0) +
    (hasProgress ? PROGRESS_PAD : 0);
  return {
    lines,
    iconCount,
    urlCount,
    tags,
    tagCount: tags.length,
    link,
    hasCheckbox,
    hasProgress,
    hasNote,
    attachmentCount,
    hasDate,
    image,
    leftPad,
    topMetaH: hasNote || attachmentCount > 0 ? META_BAND_H : 0,
    topTagH: tags.length > 0 ? TAG_BAND_H : 0,
    imageBandH: image ? image.h + IMAGE_BAND_EXTRA : 0,
    footerH: FOOTER_ROW_H * ((link ? 1 : 0) + urlCount),
    visualTopExtra: hasDate ? DATE_BADGE_EXTRA : 0,
  };
}

const ROOT_FONT: Readonly<{ size: number; weight?: string }> = Object.freeze({
  size: ROOT_TEXT_SIZE,
  weight: ROOT_TEXT_WEIGHT,
});
const NODE_FONT: Readonly<{ size: number; weight?: string }> = Object.freeze({ size: MEASURE_TEXT_SIZE });

/** Font a node's text is measured in: the root in its larger bold face, others at 14 px. */
export function measureFont(node: Pick<MapNode, 'id'>): { size: number; weight?: string } {
  return node.id === ROOT_ID ? ROOT_FONT : NODE_FONT;
}

export function nodeBoxSize(node: MapNode, parts: NodeParts): { w: number; h: number; lines: string[] } {
  const font = measureFont(node);
  let s = 0;
  for (const line of parts.lines) s = Math.max(s, textWidth(line === '' ? ' ' : line, font.size, font.weight));
  if (parts.link) s = Math.max(s, textWidth(parts.link.label, VAULT_LINK_TEXT_SIZE) + VAULT_LINK_EXTRA);
  if (parts.urlCount > 0) s = Math.max(s, MIN_TEXT_WIDTH_WITH_LINKS);
  let w = Math.max(MIN_NODE_WIDTH, s + 2 * PAD_X + parts.leftPad);
  if (parts.image) w = Math.max(w, parts.image.w + 2 * PAD_X);
  const body = Math.max(MIN_BODY_HEIGHT, parts.lines.length * LINE_HEIGHT + BODY_EXTRA);
  const h = body + parts.topMetaH + parts.topTagH + parts.imageBandH + parts.footerH;
  return { w, h, lines: parts.lines };
}
