// Wires the canvas's mouse, wheel and key events to the board's gestures
// and answers the board view's requests. A drag, pan or box ends on the
// button's release anywhere: while one is under way the window's own move
// and release events are followed, and a move seen with no button held ends
// it too (the release happened outside the window).
import type { BoardEngine } from './BoardEngine';
import type { BoardScene } from './BoardScene';
import { BoardGestures, type BoardRequests, type BoardTool, type GestureState } from './gestures';
import type { Point } from './geometry';
import type { BoardConnection, BoardItem } from './items';

export interface BoardControllerRequests extends BoardRequests {
  onContextMenu?: (
    clientX: number,
    clientY: number,
    item: BoardItem | null,
    string: BoardConnection | null,
    world: Point,
  ) => void;
  onEditNode?: (item: BoardItem) => void;
  onEditConnection?: (string: BoardConnection) => void;
}

const TEXT_TARGETS = 'input,textarea,[contenteditable]';
const PRESSABLE = 'button,a[href],select,summary,[role="button"]';
// Something that has the keyboard's attention above the board.
const OPEN_OVERLAYS = 'dialog[open],[role="dialog"],[role="alertdialog"],[role="menu"],[aria-modal="true"]';

function asElement(target: EventTarget | null): Element | null {
  return target !== null && typeof (target as Element).matches === 'function' ? (target as Element) : null;
}

/** The wheel's zoom factor: pinches arrive as Ctrl+wheel; pixel wheels are smooth; line and page steps are fixed. */
export function wheelFactor(e: { deltaY: number; deltaMode: number; ctrlKey: boolean }): number {
  if (e.ctrlKey) return Math.exp(-e.deltaY / 120);
  if (e.deltaMode === 0) return Math.exp(-e.deltaY / 600);
  return e.deltaY < 0 ? 1.14 : 1 / 1.14;
}

export class BoardController {
  readonly gestures: BoardGestures;
  onAddCard: BoardControllerRequests['onAddCard'];
  onAddImage: BoardControllerRequests['onAddImage'];
  onAddPdf: BoardControllerRequests['onAddPdf'];
  onToolChange: BoardControllerRequests['onToolChange'];
  onChanged: BoardControllerRequests['onChanged'];
  onContextMenu: BoardControllerRequests['onContextMenu'];
  onEditNode: BoardControllerRequests['onEditNode'];
  onEditConnection: BoardControllerRequests['onEditConnection'];
  private readonly win: Window;
  private followingWindow = false;
  private readonly removers: (() => void)[] = [];

  constructor(
    private readonly canvas: HTMLCanvasElement,
    private readonly engine: BoardEngine,
    private readonly scene: BoardScene,
  ) {
    this.win = canvas.ownerDocument.defaultView ?? window;
    // Requests are read at the moment they fire, so the view may set them at any time.
    this.gestures = new BoardGestures(engine, scene, {
      onAddCard: (x, y) => this.onAddCard?.(x, y),
      onAddImage: (x, y) => this.onAddImage?.(x, y),
      onAddPdf: (x, y) => this.onAddPdf?.(x, y),
      onToolChange: (t) => this.onToolChange?.(t),
      onChanged: () => this.onChanged?.(),
    });
    // Focusable, so Delete can be told apart from typing elsewhere.
    if (canvas.tabIndex < 0) canvas.tabIndex = 0;
    this.listen(canvas, 'mousedown', this.handleDown);
    this.listen(canvas, 'mousemove', this.handleCanvasMove);
    this.listen(canvas, 'mouseup', this.handleUp);
    this.listen(canvas, 'wheel', this.handleWheel, { passive: false });
    this.listen(canvas, 'contextmenu', this.handleContextMenu);
    this.listen(canvas, 'dblclick', this.handleDoubleClick);
    this.listen(this.win, 'keydown', this.handleKeyDown);
    this.listen(this.win, 'keyup', this.handleKeyUp);
  }

  get tool(): BoardTool {
    return this.gestures.tool;
  }

  get connColor(): string {
    return this.gestures.connColor;
  }

  set connColor(name: string) {
    this.gestures.connColor = name;
  }

  get state(): GestureState {
    return this.gestures.state;
  }

  setTool(tool: BoardTool): void {
    this.gestures.setTool(tool);
    this.showCursor();
  }

  /** The box and the string in the making, in screen space. */
  drawOverlay(ctx: CanvasRenderingContext2D): void {
    const g = this.gestures;
    if (g.state === 'box-select' && g.boxStart && g.boxEnd) {
      const x = Math.min(g.boxStart.x, g.boxEnd.x);
      const y = Math.min(g.boxStart.y, g.boxEnd.y);
      const w = Math.abs(g.boxEnd.x - g.boxStart.x);
      const h = Math.abs(g.boxEnd.y - g.boxStart.y);
      ctx.save();
      ctx.fillStyle = 'rgba(96,165,250,0.07)';
      ctx.fillRect(x, y, w, h);
      ctx.strokeStyle = '#60a5fa';
      ctx.lineWidth = 1;
      ctx.setLineDash([4, 3]);
      ctx.strokeRect(x, y, w, h);
      ctx.restore();
    }
    if (g.state === 'connecting' && g.source && g.looseEnd) {
      const a = this.engine.worldToScreen(g.source.pinAnchor.x, g.source.pinAnchor.y);
      const b = this.engine.worldToScreen(g.looseEnd.x, g.looseEnd.y);
      ctx.save();
      ctx.strokeStyle = g.looseColour;
      ctx.lineWidth = 1.5;
      ctx.globalAlpha = 0.75;
      ctx.setLineDash([6, 4]);
      ctx.beginPath();
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(b.x, b.y);
      ctx.stroke();
      ctx.restore();
    }
  }

  /** Removes every listener, the window's included. */
  destroy(): void {
    this.stopFollowingWindow();
    for (const remove of this.removers.splice(0)) remove();
  }

  private listen<E extends Event>(
    target: EventTarget,
    type: string,
    handler: (e: E) => void,
    options?: AddEventListenerOptions,
  ): void {
    const h = handler as EventListener;
    target.addEventListener(type, h, options);
    this.removers.push(() => target.removeEventListener(type, h, options));
  }

  private local(e: MouseEvent): Point {
    const r = this.canvas.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  }

  private showCursor(): void {
    this.canvas.style.cursor = this.gestures.cursor;
  }

  private handleDown = (e: MouseEvent): void => {
    if (this.canvas.ownerDocument.activeElement !== this.canvas) this.canvas.focus({ preventScroll: true });
    const p = this.local(e);
    if (this.gestures.press({ ...p, button: e.button, shift: e.shiftKey })) e.preventDefault();
    if (this.gestures.holding) this.followWindow();
    this.showCursor();
  };

  private handleCanvasMove = (e: MouseEvent): void => {
    // While following the window, its listener sees this event too.
    if (this.followingWindow) return;
    this.gestures.move(this.local(e), e.buttons);
    this.showCursor();
  };

  private handleWindowMove = (e: MouseEvent): void => {
    this.gestures.move(this.local(e), e.buttons);
    if (!this.gestures.holding) this.stopFollowingWindow();
    this.showCursor();
  };

  private handleUp = (e: MouseEvent): void => {
    // A release on the canvas reaches the window's listener as well; end once.
    if (this.followingWindow) return;
    this.gestures.release(this.local(e));
    this.showCursor();
  };

  private handleWindowUp = (e: MouseEvent): void => {
    this.stopFollowingWindow();
    this.gestures.release(this.local(e));
    this.showCursor();
  };

  private followWindow(): void {
    if (this.followingWindow) return;
    this.followingWindow = true;
    this.win.addEventListener('mousemove', this.handleWindowMove);
    this.win.addEventListener('mouseup', this.handleWindowUp);
  }

  private stopFollowingWindow(): void {
    if (!this.followingWindow) return;
    this.followingWindow = false;
    this.win.removeEventListener('mousemove', this.handleWindowMove);
    this.win.removeEventListener('mouseup', this.handleWindowUp);
  }

  private handleWheel = (e: WheelEvent): void => {
    e.preventDefault();
    const p = this.local(e);
    this.engine.zoomAt(p.x, p.y, wheelFactor(e));
  };

  private handleContextMenu = (e: MouseEvent): void => {
    e.preventDefault();
    const p = this.local(e);
    const w = this.engine.screenToWorld(p.x, p.y);
    const item = this.scene.hitTestNode(w.x, w.y);
    const string = item ? null : this.scene.hitTestConnection(w.x, w.y);
    this.onContextMenu?.(e.clientX, e.clientY, item, string, w);
  };

  private handleDoubleClick = (e: MouseEvent): void => {
    const p = this.local(e);
    const w = this.engine.screenToWorld(p.x, p.y);
    const item = this.scene.hitTestNode(w.x, w.y);
    if (item) {
      this.onEditNode?.(item);
      return;
    }
    const string = this.scene.hitTestConnection(w.x, w.y);
    if (string) this.onEditConnection?.(string);
  };

  private boardFocused(): boolean {
    const doc = this.canvas.ownerDocument;
    return doc.activeElement === this.canvas && doc.querySelector(OPEN_OVERLAYS) === null;
  }

  private handleKeyDown = (e: KeyboardEvent): void => {
    const target = asElement(e.target);
    if (target && (target.matches(TEXT_TARGETS) || target.closest('[contenteditable]:not([contenteditable="false"])')))
      return;
    // Space on a focused button presses that button.
    if (e.code === 'Space' && target?.matches(PRESSABLE)) return;
    const used = this.gestures.keyDown({
      code: e.code,
      ctrl: e.ctrlKey,
      meta: e.metaKey,
      boardFocused: this.boardFocused(),
    });
    if (used) e.preventDefault();
    this.showCursor();
  };

  private handleKeyUp = (e: KeyboardEvent): void => {
    this.gestures.keyUp(e.code);
    this.showCursor();
  };
}
