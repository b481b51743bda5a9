// The in-memory items and strings of a board, built from their records.
// Picture loading comes in through a PictureLoader, so this module needs no
// browser globals of its own.
import {
  CARD_HEIGHT,
  CARD_WIDTH,
  DEFAULT_PICTURE_HEIGHT,
  DEFAULT_PICTURE_WIDTH,
  LABEL_BAND,
  PIN_COLORS,
  type BoardCardRecord,
  type BoardConnectionRecord,
  type BoardImageRecord,
  type BoardPdfRecord,
} from './boardDocument';
import { pinAnchorOf, rectContains, stringCurve, STRING_HIT_RADIUS, type Point, type Rect } from './geometry';

/** A decoded picture; anything a 2D context can draw. */
export type LoadedPicture = CanvasImageSource;

export interface PictureLoader {
  /** Loads url as a picture; calls done when it has decoded, never on failure. */
  load(url: string, anonymous: boolean, done: (picture: LoadedPicture) => void): void;
}

/**
 * Only sources that hold the bytes themselves are drawn: a data URL, an
 * object URL, or a stored attachment (resolved to one of those first). A
 * board never fetches an outside address on its own.
 */
export function isDrawableSource(url: string): boolean {
  return url.startsWith('data:') || url.startsWith('blob:');
}

export interface ItemContext {
  loader: PictureLoader | null;
  /** Called when a picture has arrived, so the view can draw again. */
  onPicture: () => void;
  /** A number in [0, 1) for the pin colour. */
  random: () => number;
}

const num = (v: unknown, fallback: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const str = (v: unknown, fallback: string): string => (typeof v === 'string' ? v : fallback);

function pickPin(random: () => number): string {
  return PIN_COLORS[Math.min(PIN_COLORS.length - 1, Math.floor(random() * PIN_COLORS.length))]!;
}

abstract class ItemBase {
  id: string;
  x: number;
  y: number;
  selected = false;
  /** Pin colour, drawn anew each time the item is built. */
  _pin: string;

  constructor(record: Record<string, unknown>, id: string, context: ItemContext) {
    this.id = id;
    this.x = num(record.x, 0);
    this.y = num(record.y, 0);
    this._pin = pickPin(context.random);
  }

  abstract get width(): number;
  abstract get height(): number;

  get rect(): Rect {
    return { x: this.x, y: this.y, width: this.width, height: this.height };
  }

  hitTest(x: number, y: number): boolean {
    return rectContains(this.rect, x, y);
  }

  get pinAnchor(): Point {
    return pinAnchorOf(this.rect);
  }
}

export class BoardCard extends ItemBase {
  readonly type = 'card' as const;
  title: string;
  body: string;
  color: string;

  constructor(record: Record<string, unknown>, id: string, context: ItemContext) {
    super(record, id, context);
    this.title = str(record.title, 'Untitled');
    this.body = str(record.body, '');
    this.color = str(record.color, 'default');
  }

  get width(): number {
    return CARD_WIDTH;
  }

  get height(): number {
    return CARD_HEIGHT;
  }

  toJSON(): BoardCardRecord {
    return { type: 'card', id: this.id, x: this.x, y: this.y, title: this.title, body: this.body, color: this.color };
  }
}

abstract class PictureBase extends ItemBase {
  src: string;
  label: string;
  /** Frame width and picture-area height; fixed after creation. */
  readonly frameWidth: number;
  readonly pictureHeight: number;
  _img: LoadedPicture | null = null;
  protected readonly context: ItemContext;

  constructor(record: Record<string, unknown>, id: string, context: ItemContext) {
    super(record, id, context);
    this.context = context;
    this.src = str(record.src, '');
    this.label = str(record.label, '');
    this.frameWidth = num(record.width, DEFAULT_PICTURE_WIDTH);
    this.pictureHeight = num(record.height, DEFAULT_PICTURE_HEIGHT);
  }

  get width(): number {
    return this.frameWidth;
  }

  /** The whole height on the board: the picture and its label band. */
  get height(): number {
    return this.pictureHeight + LABEL_BAND;
  }

  _loadImg(url: string): void {
    const loader = this.context.loader;
    if (!loader || !isDrawableSource(url)) return;
    loader.load(url, !url.startsWith('data:'), (picture) => {
      this._img = picture;
      this.context.onPicture();
    });
  }
}

export class BoardImageCard extends PictureBase {
  readonly type = 'image' as const;

  constructor(record: Record<string, unknown>, id: string, context: ItemContext) {
    super(record, id, context);
    if (this.src !== '') this._loadImg(this.src);
  }

  toJSON(): BoardImageRecord {
    return {
      type: 'image',
      id: this.id,
      x: this.x,
      y: this.y,
      src: this.src,
      label: this.label,
      width: this.frameWidth,
      height: this.pictureHeight,
    };
  }
}

export class BoardPdfCard extends PictureBase {
  readonly type = 'pdf' as const;
  thumbnailSrc: string;
  pageCount: number;

  constructor(record: Record<string, unknown>, id: string, context: ItemContext) {
    super(record, id, context);
    this.thumbnailSrc = str(record.thumbnailSrc, '');
    this.pageCount = num(record.pageCount, 0);
    const first = this.thumbnailSrc !== '' ? this.thumbnailSrc : this.src;
    if (first !== '') this._loadImg(first);
  }

  toJSON(): BoardPdfRecord {
    const record: BoardPdfRecord = {
      type: 'pdf',
      id: this.id,
      x: this.x,
      y: this.y,
      src: this.src,
      thumbnailSrc: this.thumbnailSrc,
      label: this.label,
      width: this.frameWidth,
      height: this.pictureHeight,
      pageCount: this.pageCount,
    };
    if (this.thumbnailSrc === '') delete record.thumbnailSrc;
    return record;
  }
}

export type BoardItem = BoardCard | BoardImageCard | BoardPdfCard;
export type BoardPictureItem = BoardImageCard | BoardPdfCard;

export function isPictureItem(item: BoardItem): item is BoardPictureItem {
  return item.type !== 'card';
}

export class BoardConnection {
  id: string;
  sourceId: string;
  targetId: string;
  color: string;
  label: string;
  selected = false;

  constructor(record: Record<string, unknown>, id: string) {
    this.id = id;
    this.sourceId = str(record.sourceId, '');
    this.targetId = str(record.targetId, '');
    this.color = str(record.color, 'red');
    this.label = str(record.label, '');
  }

  midPoint(source: BoardItem, target: BoardItem): Point {
    return stringCurve(source.pinAnchor, target.pinAnchor).mid;
  }

  hitTest(x: number, y: number, source: BoardItem, target: BoardItem): boolean {
    const m = this.midPoint(source, target);
    return Math.hypot(x - m.x, y - m.y) < STRING_HIT_RADIUS;
  }

  toJSON(): BoardConnectionRecord {
    return { id: this.id, sourceId: this.sourceId, targetId: this.targetId, color: this.color, label: this.label };
  }
}
