// The board's stored document: the JSON sealed as a board vault's content.
// Positions and sizes are world units (one CSS pixel at zoom 1).

export type CardColorName = 'default' | 'red' | 'yellow' | 'blue' | 'green' | 'purple';

export interface BoardCardRecord {
  type: 'card';
  id: string;
  x: number;
  y: number;
  title: string;
  body: string;
  color: string;
}

export interface BoardImageRecord {
  type: 'image';
  id: string;
  x: number;
  y: number;
  src: string;
  label: string;
  width: number;
  height: number;
}

export interface BoardPdfRecord {
  type: 'pdf';
  id: string;
  x: number;
  y: number;
  src: string;
  /** Left out when empty. */
  thumbnailSrc?: string;
  label: string;
  width: number;
  height: number;
  pageCount: number;
}

export type BoardItemRecord = BoardCardRecord | BoardImageRecord | BoardPdfRecord;

export interface BoardConnectionRecord {
  id: string;
  sourceId: string;
  targetId: string;
  color: string;
  label: string;
}

export interface BoardView {
  panX: number;
  panY: number;
  zoom: number;
}

export type BoardBackground = { type: 'texture'; id: string } | { type: 'color'; color: string };

export interface BoardDocument {
  version: 'board';
  cards: BoardItemRecord[];
  connections: BoardConnectionRecord[];
  view?: BoardView;
  background?: BoardBackground;
}

export const CARD_WIDTH = 240;
export const CARD_HEIGHT = 160;
/** The label band under a picture or PDF. */
export const LABEL_BAND = 32;
export const DEFAULT_PICTURE_WIDTH = 200;
export const DEFAULT_PICTURE_HEIGHT = 180;

/** In the order the card editor shows them. */
export const CARD_COLORS: ReadonlyArray<{ name: CardColorName; fill: string }> = [
  { name: 'default', fill: '#f5f0e8' },
  { name: 'red', fill: '#ffd5d5' },
  { name: 'yellow', fill: '#fff3b0' },
  { name: 'blue', fill: '#d0e8ff' },
  { name: 'green', fill: '#d0ffdc' },
  { name: 'purple', fill: '#ead5ff' },
];

export function cardFill(color: string): string {
  return (CARD_COLORS.find((c) => c.name === color) ?? CARD_COLORS[0]!).fill;
}

/** In the order the string swatches show them. */
export const STRING_COLORS: ReadonlyArray<{ name: string; value: string }> = [
  { name: 'red', value: '#ef4444' },
  { name: 'blue', value: '#3b82f6' },
  { name: 'green', value: '#22c55e' },
  { name: 'yellow', value: '#f59e0b' },
  { name: 'purple', value: '#a855f7' },
  { name: 'white', value: '#d1d5db' },
];

/** A string's colour: a name from STRING_COLORS, else taken as a CSS colour. */
export function stringColorValue(color: string): string {
  return STRING_COLORS.find((c) => c.name === color)?.value ?? color;
}

export const PIN_COLORS: readonly string[] = ['#e74c3c', '#e67e22', '#3498db', '#2ecc71', '#9b59b6', '#f39c12'];

export interface BoardTexture {
  id: string;
  label: string;
  preview: string;
  /** Seed of the tile's random source; none for a texture that uses no random numbers. */
  seed: number | null;
}

export const BOARD_TEXTURES: readonly BoardTexture[] = [
  { id: 'cork', label: 'Cork board', preview: '#c49a6c', seed: 101 },
  { id: 'cork-dark', label: 'Dark cork', preview: '#8b5e3c', seed: 202 },
  { id: 'chalkboard', label: 'Chalkboard', preview: '#263d2b', seed: 303 },
  { id: 'aged-paper', label: 'Aged paper', preview: '#f2e8d0', seed: 404 },
  { id: 'blueprint', label: 'Blueprint', preview: '#0c1e3a', seed: null },
];

export const FIRST_CARD_ID = 'root-card';
export const FIRST_CARD_BODY = 'Start adding evidence…';

/** The document of a new board: one card carrying the board's title. */
export function newBoardDocument(title: string): BoardDocument {
  return {
    version: 'board',
    cards: [
      {
        id: FIRST_CARD_ID,
        type: 'card',
        x: 0,
        y: -40,
        title,
        body: FIRST_CARD_BODY,
        color: 'default',
      } as BoardCardRecord,
    ],
    connections: [],
  };
}
