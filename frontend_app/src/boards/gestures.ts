// What mouse and keys do on a board: tools, selection, dragging, box
// selection, panning and making strings. Pure: the controller feeds it
// plain pointer and key facts and carries out what it asks of the view.
import type { BoardScene } from './BoardScene';
import type { Camera } from './camera';
import { STRING_COLORS } from './boardDocument';
import type { Point } from './geometry';
import type { BoardItem } from './items';

export type BoardTool = 'select' | 'pan' | 'card' | 'image' | 'pdf' | 'connect';
export type GestureState = 'idle' | 'panning' | 'dragging' | 'box-select' | 'connecting';

/** What the gestures need of the engine. */
export interface GestureView {
  camera: Camera;
  screenToWorld(x: number, y: number): Point;
  worldToScreen(x: number, y: number): Point;
  shiftZoomFocus(dx: number, dy: number): void;
  fitToContent(items: readonly BoardItem[], padding?: number, immediate?: boolean): void;
  /** Something on screen changed: draw once more. */
  invalidate(): void;
}

export interface BoardRequests {
  onAddCard?: (x: number, y: number) => void;
  onAddImage?: (x: number, y: number) => void;
  onAddPdf?: (x: number, y: number) => void;
  onToolChange?: (tool: BoardTool) => void;
  onChanged?: () => void;
}

/** A pointer fact in canvas-relative CSS pixels. */
export interface PointerFact {
  x: number;
  y: number;
  button?: number;
  shift?: boolean;
}

export interface KeyFact {
  code: string;
  ctrl?: boolean;
  meta?: boolean;
  /** The board canvas has focus and no dialog or menu is open. */
  boardFocused?: boolean;
}

export const MAIN_BUTTON = 0;
export const MIDDLE_BUTTON = 1;

// New items are centred on the click; a default picture (200 × 212) is
// centred across it, the click falling 10 units below its centre.
const CARD_CENTRE = { x: 120, y: 80 };
const PICTURE_CENTRE = { x: 100, y: 116 };

const TOOL_KEYS: Record<string, BoardTool> = { KeyH: 'pan', KeyC: 'card', KeyI: 'image', KeyP: 'pdf', KeyE: 'connect' };

export class BoardGestures {
  tool: BoardTool = 'select';
  connColor = 'red';
  state: GestureState = 'idle';
  cursor = 'default';
  spaceHeld = false;
  dragged: { item: BoardItem; dx: number; dy: number }[] = [];
  boxStart: Point | null = null;
  boxEnd: Point | null = null;
  source: BoardItem | null = null;
  looseEnd: Point | null = null;
  private last: Point = { x: 0, y: 0 };

  constructor(
    private readonly view: GestureView,
    private readonly scene: BoardScene,
    public requests: BoardRequests = {},
  ) {}

  /** Whether a button gesture is under way (a drag, a pan or a box). */
  get holding(): boolean {
    return this.state === 'panning' || this.state === 'dragging' || this.state === 'box-select';
  }

  setTool(tool: BoardTool): void {
    this.tool = tool;
    if (tool !== 'connect') this.abandonString();
    this.view.invalidate();
    this.requests.onToolChange?.(tool);
  }

  abandonString(): void {
    if (this.source === null && this.state !== 'connecting') return;
    this.source = null;
    this.looseEnd = null;
    if (this.state === 'connecting') this.state = 'idle';
    this.view.invalidate();
  }

  /** Answers true when the browser's default should be suppressed. */
  press(p: PointerFact): boolean {
    const button = p.button ?? MAIN_BUTTON;
    const w = this.view.screenToWorld(p.x, p.y);
    if (button === MIDDLE_BUTTON || (button === MAIN_BUTTON && (this.spaceHeld || this.tool === 'pan'))) {
      this.state = 'panning';
      this.last = { x: p.x, y: p.y };
      this.cursor = 'grabbing';
      return true;
    }
    if (button !== MAIN_BUTTON) return false;
    const hit = this.scene.hitTestNode(w.x, w.y);
    if (this.tool === 'connect') {
      if (!hit) this.abandonString();
      else if (!this.source) {
        this.source = hit;
        this.looseEnd = w;
        this.state = 'connecting';
        this.view.invalidate();
      } else if (hit !== this.source) {
        this.scene.connect(this.source, hit, this.connColor);
        this.abandonString();
        this.requests.onChanged?.();
      }
      return false;
    }
    if (hit) {
      this.scene.bringToFront(hit);
      if (!p.shift && !hit.selected) this.scene.clearSelection();
      hit.selected = true;
      this.dragged = this.scene.getSelected().map((item) => ({ item, dx: w.x - item.x, dy: w.y - item.y }));
      this.state = 'dragging';
      this.cursor = 'grabbing';
      this.view.invalidate();
      return false;
    }
    switch (this.tool) {
      case 'card':
        this.requests.onAddCard?.(w.x - CARD_CENTRE.x, w.y - CARD_CENTRE.y);
        this.setTool('select');
        return false;
      case 'image':
        this.requests.onAddImage?.(w.x - PICTURE_CENTRE.x, w.y - PICTURE_CENTRE.y);
        this.setTool('select');
        return false;
      case 'pdf':
        this.requests.onAddPdf?.(w.x - PICTURE_CENTRE.x, w.y - PICTURE_CENTRE.y);
        this.setTool('select');
        return false;
      default:
        this.scene.clearSelection();
        this.boxStart = { x: p.x, y: p.y };
        this.boxEnd = { x: p.x, y: p.y };
        this.state = 'box-select';
        this.view.invalidate();
        return false;
    }
  }

  /** `buttons` is the set of held buttons; a gesture seen with none held has lost its release and ends here. */
  move(p: PointerFact, buttons?: number): void {
    if (this.holding && buttons === 0) {
      this.release(p);
      return;
    }
    const w = this.view.screenToWorld(p.x, p.y);
    switch (this.state) {
      case 'panning': {
        const dx = p.x - this.last.x;
        const dy = p.y - this.last.y;
        this.last = { x: p.x, y: p.y };
        this.view.camera.x += dx;
        this.view.camera.y += dy;
        this.view.shiftZoomFocus(dx, dy);
        this.view.invalidate();
        return;
      }
      case 'dragging':
        for (const d of this.dragged) {
          d.item.x = w.x - d.dx;
          d.item.y = w.y - d.dy;
        }
        this.view.invalidate();
        return;
      case 'box-select':
        this.boxEnd = { x: p.x, y: p.y };
        this.view.invalidate();
        return;
      case 'connecting':
        this.looseEnd = w;
        this.view.invalidate();
        return;
      default:
        this.cursor = this.idleCursor(w);
    }
  }

  private idleCursor(w: Point): string {
    if (this.spaceHeld || this.tool === 'pan') return 'grab';
    const over = this.scene.hitTestNode(w.x, w.y) !== null;
    if (this.tool === 'connect') return over ? 'crosshair' : 'default';
    if (this.tool === 'select') return over ? 'grab' : 'default';
    return 'crosshair';
  }

  release(_p?: PointerFact): void {
    if (this.state === 'box-select' && this.boxStart && this.boxEnd) {
      const a = this.view.screenToWorld(this.boxStart.x, this.boxStart.y);
      const b = this.view.screenToWorld(this.boxEnd.x, this.boxEnd.y);
      this.scene.selectInRect(a.x, a.y, b.x, b.y);
    }
    const dragged = this.state === 'dragging';
    if (this.state !== 'connecting') this.state = 'idle';
    this.dragged = [];
    this.boxStart = null;
    this.boxEnd = null;
    if (this.tool === 'pan') this.cursor = 'grab';
    else if (!this.spaceHeld && this.source === null) this.cursor = 'default';
    this.view.invalidate();
    // Reported even when nothing moved: the press brought the item to the front.
    if (dragged) this.requests.onChanged?.();
  }

  /** Answers true when the key was the board's (its default is then suppressed). */
  keyDown(k: KeyFact): boolean {
    const mod = k.ctrl === true || k.meta === true;
    switch (k.code) {
      case 'Space':
        this.spaceHeld = true;
        this.cursor = 'grab';
        return true;
      case 'Delete':
      case 'Backspace':
        // Only while the board itself has the keyboard: elsewhere these keys edit text or belong to a dialog.
        if (!k.boardFocused) return false;
        if (this.scene.deleteSelected()) {
          this.view.invalidate();
          this.requests.onChanged?.();
        }
        return true;
      case 'KeyF':
        this.view.fitToContent(this.scene.nodes, 80, false);
        return true;
      case 'Escape':
        this.abandonString();
        this.scene.clearSelection();
        this.setTool('select');
        return true;
      case 'KeyV':
        this.setTool('select');
        // Ctrl+V stays the browser's: a paste must still reach the page.
        return !mod;
      default: {
        const tool = TOOL_KEYS[k.code];
        if (!tool || mod) return false;
        this.setTool(tool);
        return true;
      }
    }
  }

  keyUp(code: string): void {
    if (code !== 'Space') return;
    this.spaceHeld = false;
    this.cursor = 'default';
  }

  /** The colour of a string in the making. */
  get looseColour(): string {
    return STRING_COLORS.find((c) => c.name === this.connColor)?.value ?? '#ef4444';
  }
}
