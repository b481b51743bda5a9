// Reads a board document from whatever JSON was stored: every missing or
// mistyped key takes its default, so a damaged document still opens with
// everything that can be read. Ids read are kept; an entry without one gets
// a fresh id that no other entry of the document uses.
import { isHexColour } from '../shared';
import {
  DEFAULT_PICTURE_HEIGHT,
  DEFAULT_PICTURE_WIDTH,
  type BoardBackground,
  type BoardConnectionRecord,
  type BoardDocument,
  type BoardItemRecord,
  type BoardView,
} from './boardDocument';
import { newBoardId, type IdPrefix, type RandomFill } from './boardIds';

export class BoardDocumentError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'BoardDocumentError';
  }
}

export const BOARD_DOCUMENT_NOT_OBJECT = 'Board document is not a JSON object';

type Raw = Record<string, unknown>;

const isObject = (v: unknown): v is Raw => typeof v === 'object' && v !== null && !Array.isArray(v);
const num = (v: unknown, fallback: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const str = (v: unknown, fallback: string): string => (typeof v === 'string' ? v : fallback);

export const ZOOM_MIN = 0.08;
export const ZOOM_MAX = 6;

function readView(v: unknown): BoardView | undefined {
  if (!isObject(v)) return undefined;
  const { panX, panY, zoom } = v;
  if (![panX, panY, zoom].every((n) => typeof n === 'number' && Number.isFinite(n))) return undefined;
  if ((zoom as number) <= 0) return undefined;
  return { panX: panX as number, panY: panY as number, zoom: Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom as number)) };
}

function readBackground(v: unknown): BoardBackground | undefined {
  if (!isObject(v)) return undefined;
  if (v.type === 'texture' && typeof v.id === 'string') return { type: 'texture', id: v.id };
  if (v.type === 'color' && isHexColour(v.color)) return { type: 'color', color: v.color };
  return undefined;
}

function prefixOf(type: unknown): IdPrefix {
  return type === 'image' ? 'img' : type === 'pdf' ? 'pdf' : 'card';
}

function readItem(r: Raw, id: string): BoardItemRecord {
  const x = num(r.x, 0);
  const y = num(r.y, 0);
  if (r.type === 'image' || r.type === 'pdf') {
    const picture = {
      id,
      x,
      y,
      src: str(r.src, ''),
      label: str(r.label, ''),
      width: num(r.width, DEFAULT_PICTURE_WIDTH),
      height: num(r.height, DEFAULT_PICTURE_HEIGHT),
    };
    if (r.type === 'image') return { type: 'image', ...picture };
    const thumbnailSrc = str(r.thumbnailSrc, '');
    return {
      type: 'pdf',
      id,
      x,
      y,
      src: picture.src,
      ...(thumbnailSrc !== '' ? { thumbnailSrc } : {}),
      label: picture.label,
      width: picture.width,
      height: picture.height,
      pageCount: num(r.pageCount, 0),
    };
  }
  return {
    type: 'card',
    id,
    x,
    y,
    title: str(r.title, 'Untitled'),
    body: str(r.body, ''),
    color: str(r.color, 'default'),
  };
}

function readConnection(r: Raw, id: string): BoardConnectionRecord {
  return {
    id,
    sourceId: str(r.sourceId, ''),
    targetId: str(r.targetId, ''),
    color: str(r.color, 'red'),
    label: str(r.label, ''),
  };
}

export function normalizeBoardDocument(raw: unknown, fill?: RandomFill): BoardDocument {
  if (!isObject(raw)) throw new BoardDocumentError(BOARD_DOCUMENT_NOT_OBJECT);
  // Entries that are not objects carry nothing to keep.
  const cards = (Array.isArray(raw.cards) ? raw.cards : []).filter(isObject);
  const connections = (Array.isArray(raw.connections) ? raw.connections : []).filter(isObject);
  const used = new Set<string>();
  for (const r of [...cards, ...connections]) if (typeof r.id === 'string' && r.id !== '') used.add(r.id);
  const idFor = (r: Raw, prefix: IdPrefix): string => {
    if (typeof r.id === 'string' && r.id !== '') return r.id;
    const id = newBoardId(prefix, (candidate) => used.has(candidate), fill);
    used.add(id);
    return id;
  };
  const doc: BoardDocument = {
    version: 'board',
    cards: cards.map((r) => readItem(r, idFor(r, prefixOf(r.type)))),
    connections: connections.map((r) => readConnection(r, idFor(r, 'c'))),
  };
  const view = readView(raw.view);
  if (view) doc.view = view;
  const background = readBackground(raw.background);
  if (background) doc.background = background;
  return doc;
}
