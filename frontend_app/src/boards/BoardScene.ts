// The items and strings of one board, and every edit made to them. Strings
// whose source or target is missing stay (they are saved as read) but are
// neither drawn nor hit.
import type { BoardConnectionRecord, BoardItemRecord } from './boardDocument';
import { newBoardId, type IdPrefix, type RandomFill } from './boardIds';
import { centreOf, rectContains, spanRect, type Rect } from './geometry';
import { drawConnection, drawItem, itemExtent, rectsMeet, stringExtent } from './drawing/drawItems';
import { transformScale } from './drawing/primitives';
import type { JoinedString, SceneSplit } from './drawing/sceneCache';
import {
  BoardCard,
  BoardConnection,
  BoardImageCard,
  BoardPdfCard,
  isPictureItem,
  type BoardItem,
  type ItemContext,
  type PictureLoader,
} from './items';
import { normalizeBoardDocument } from './normalizeBoardDocument';

export interface BoardSceneOptions {
  loader?: PictureLoader | null;
  onPicture?: () => void;
  /** Random bytes for ids (the platform's strong source by default). */
  fill?: RandomFill;
  /** Random numbers for pin colours. */
  random?: () => number;
}

/** A record as an editor or the page hands it in: every key may be missing. */
export type PartialItemRecord = Partial<BoardItemRecord> | Readonly<Record<string, unknown>>;

const DUPLICATE_OFFSET = 24;

/**
 * A scene as the engine draws it through cached pictures: the resting part is
 * kept, the items moving with the pointer are drawn over it each frame.
 * Moving items are the dragged ones and every item above the lowest of them,
 * so the stacking order stays as drawn directly; strings lie over all items,
 * so the strings between resting items lie over the moving items too.
 */
export interface LayeredScene {
  /** This frame's resting and moving parts. */
  split(): SceneSplit;
  /** The whole scene, for a frame drawn without cached pictures. */
  drawAll(ctx: CanvasRenderingContext2D, zoom: number, visible: Rect): void;
}

function drawStrings(
  ctx: CanvasRenderingContext2D,
  zoom: number,
  visible: Rect | undefined,
  strings: readonly JoinedString[],
): void {
  if (strings.length === 0) return;
  const scale = transformScale(ctx);
  for (const { string, source, target } of strings) {
    const s = source.pinAnchor;
    const t = target.pinAnchor;
    if (visible && !rectsMeet(stringExtent(string, s, t, zoom), visible)) continue;
    drawConnection(ctx, string, s, t, zoom, scale);
  }
}

export class BoardScene {
  nodes: BoardItem[] = [];
  connections: BoardConnection[] = [];
  private readonly context: ItemContext;
  private readonly fill: RandomFill | undefined;

  constructor(options: BoardSceneOptions = {}) {
    this.fill = options.fill;
    this.context = {
      loader: options.loader ?? null,
      onPicture: () => options.onPicture?.(),
      random: options.random ?? Math.random,
    };
  }

  private idTaken = (id: string): boolean =>
    this.nodes.some((n) => n.id === id) || this.connections.some((c) => c.id === id);

  newId(prefix: IdPrefix): string {
    return newBoardId(prefix, this.idTaken, this.fill);
  }

  /** Builds an item from a record that may lack keys; an id is made when it has none. */
  build(record: PartialItemRecord): BoardItem {
    const r = record as Record<string, unknown>;
    const kind = r.type === 'image' ? 'image' : r.type === 'pdf' ? 'pdf' : 'card';
    const id =
      typeof r.id === 'string' && r.id !== ''
        ? r.id
        : this.newId(kind === 'image' ? 'img' : kind === 'pdf' ? 'pdf' : 'card');
    if (kind === 'image') return new BoardImageCard(r, id, this.context);
    if (kind === 'pdf') return new BoardPdfCard(r, id, this.context);
    return new BoardCard(r, id, this.context);
  }

  add<T extends BoardItem>(item: T): T {
    this.nodes.push(item);
    return item;
  }

  remove(item: BoardItem): void {
    this.nodes = this.nodes.filter((n) => n !== item);
    this.connections = this.connections.filter((c) => c.sourceId !== item.id && c.targetId !== item.id);
  }

  duplicate(item: BoardItem): BoardItem {
    const { id: _dropped, ...record } = item.toJSON();
    const copy = this.build({
      ...record,
      x: item.x + DUPLICATE_OFFSET,
      y: item.y + DUPLICATE_OFFSET,
    } as PartialItemRecord);
    // One decoded picture serves the item and its copies.
    if (isPictureItem(item) && isPictureItem(copy) && item._img) copy._img = item._img;
    return this.add(copy);
  }

  bringToFront(item: BoardItem): void {
    const at = this.nodes.indexOf(item);
    if (at < 0 || at === this.nodes.length - 1) return;
    this.nodes.splice(at, 1);
    this.nodes.push(item);
  }

  connect(a: BoardItem, b: BoardItem, color: string, label = ''): BoardConnection {
    const existing = this.connections.find(
      (c) => (c.sourceId === a.id && c.targetId === b.id) || (c.sourceId === b.id && c.targetId === a.id),
    );
    if (existing) return existing;
    const string = new BoardConnection({ sourceId: a.id, targetId: b.id, color, label }, this.newId('c'));
    this.connections.push(string);
    return string;
  }

  removeConnection(string: BoardConnection): void {
    this.connections = this.connections.filter((c) => c !== string);
  }

  hitTestNode(x: number, y: number): BoardItem | null {
    for (let i = this.nodes.length - 1; i >= 0; i -= 1) {
      const n = this.nodes[i]!;
      if (n.hitTest(x, y)) return n;
    }
    return null;
  }

  /** The two ends of a string, or null when either is missing. */
  endsOf(string: BoardConnection): [BoardItem, BoardItem] | null {
    const s = this.getNode(string.sourceId);
    const t = this.getNode(string.targetId);
    return s && t ? [s, t] : null;
  }

  hitTestConnection(x: number, y: number): BoardConnection | null {
    for (let i = this.connections.length - 1; i >= 0; i -= 1) {
      const c = this.connections[i]!;
      const ends = this.endsOf(c);
      if (ends && c.hitTest(x, y, ends[0], ends[1])) return c;
    }
    return null;
  }

  clearSelection(): void {
    for (const n of this.nodes) n.selected = false;
  }

  getSelected(): BoardItem[] {
    return this.nodes.filter((n) => n.selected);
  }

  selectInRect(x1: number, y1: number, x2: number, y2: number): void {
    const box = spanRect(x1, y1, x2, y2);
    for (const n of this.nodes) {
      const c = centreOf(n.rect);
      if (rectContains(box, c.x, c.y)) n.selected = true;
    }
  }

  /** Removes every selected item with its strings; answers whether anything was selected. */
  deleteSelected(): boolean {
    const selected = this.getSelected();
    for (const n of selected) this.remove(n);
    return selected.length > 0;
  }

  getNode(id: string): BoardItem | null {
    return this.nodes.find((n) => n.id === id) ?? null;
  }

  /**
   * Items bottom first, then the strings over all of them. With `visible`
   * (the world rectangle on screen) what lies wholly outside it is skipped.
   */
  draw(ctx: CanvasRenderingContext2D, zoom: number, visible?: Rect): void {
    // One transform read for all items: each read makes a matrix object.
    const scale = transformScale(ctx);
    for (const n of this.nodes) if (!visible || rectsMeet(itemExtent(n), visible)) drawItem(ctx, n, scale);
    drawStrings(ctx, zoom, visible, this.joinedStrings());
  }

  /** The strings whose two ends exist, in order; an id names the first item that has it. */
  private joinedStrings(): JoinedString[] {
    const byId = new Map<string, BoardItem>();
    for (const n of this.nodes) if (!byId.has(n.id)) byId.set(n.id, n);
    const out: JoinedString[] = [];
    for (const string of this.connections) {
      const source = byId.get(string.sourceId);
      const target = byId.get(string.targetId);
      if (source && target) out.push({ string, source, target });
    }
    return out;
  }

  /** The scene drawn through cached pictures; `moving` answers the items that follow the pointer. */
  layers(moving: () => readonly BoardItem[]): LayeredScene {
    return {
      split: () => {
        const dragged = new Set(moving());
        let from = this.nodes.length;
        if (dragged.size > 0) {
          const lowest = this.nodes.findIndex((n) => dragged.has(n));
          if (lowest >= 0) from = lowest;
        }
        const above = new Set(this.nodes.slice(from));
        const restingStrings: JoinedString[] = [];
        const movingStrings: JoinedString[] = [];
        for (const j of this.joinedStrings())
          (above.has(j.source) || above.has(j.target) ? movingStrings : restingStrings).push(j);
        return { resting: this.nodes.slice(0, from), moving: [...above], restingStrings, movingStrings };
      },
      drawAll: (ctx, zoom, visible) => this.draw(ctx, zoom, visible),
    };
  }

  toData(): { cards: BoardItemRecord[]; connections: BoardConnectionRecord[] } {
    return { cards: this.nodes.map((n) => n.toJSON()), connections: this.connections.map((c) => c.toJSON()) };
  }

  /** Replaces the scene's content with the document's (read through the normaliser). */
  loadData(document: unknown): void {
    const doc = normalizeBoardDocument(document, this.fill);
    this.nodes = [];
    this.connections = [];
    for (const r of doc.cards) this.nodes.push(this.build(r));
    for (const r of doc.connections) this.connections.push(new BoardConnection({ ...r }, r.id));
  }

  /** Gives stored pictures their displayable URLs (src value → URL). */
  resolveImages(map: ReadonlyMap<string, string> | Readonly<Record<string, string>>): void {
    const lookup = (key: string): string | undefined =>
      map instanceof Map
        ? map.get(key)
        : Object.prototype.hasOwnProperty.call(map, key)
          ? (map as Record<string, string>)[key]
          : undefined;
    for (const n of this.nodes) {
      if (!isPictureItem(n)) continue;
      const url = lookup(n.src);
      if (url === undefined) continue;
      // The thumbnail is saved with the document: an object URL would not outlive the page.
      if (n.type === 'pdf' && url.startsWith('data:')) n.thumbnailSrc = url;
      n._loadImg(url);
    }
  }
}
