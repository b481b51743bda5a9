import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BoardController, wheelFactor } from './BoardController';
import { BoardEngine, type FrameScheduler } from './BoardEngine';
import { BoardScene } from './BoardScene';
import { fakeContext } from './test/fakeContext';

/** Frames run only when the test says so. */
function manualFrames() {
  let next = 1;
  const waiting = new Map<number, () => void>();
  const frames: FrameScheduler = {
    request: (cb) => {
      waiting.set(next, cb);
      return next++;
    },
    cancel: (h) => void waiting.delete(h),
  };
  const runOne = () => {
    const [h, cb] = [...waiting.entries()][0] ?? [];
    if (h === undefined || !cb) return false;
    waiting.delete(h);
    cb();
    return true;
  };
  /** Runs frames until none is asked for; answers how many ran. */
  const runAll = (limit = 10000) => {
    let n = 0;
    while (n < limit && runOne()) n += 1;
    return n;
  };
  return { frames, waiting, runAll };
}

let restore: (() => void) | null = null;

beforeEach(() => {
  const original = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function () {
    return fakeContext().ctx;
  } as unknown as typeof original;
  restore = () => {
    HTMLCanvasElement.prototype.getContext = original;
  };
});

afterEach(() => {
  restore?.();
  document.body.innerHTML = '';
});

function setUp() {
  const host = document.createElement('div');
  Object.defineProperty(host, 'clientWidth', { value: 800 });
  Object.defineProperty(host, 'clientHeight', { value: 600 });
  const canvas = document.createElement('canvas');
  host.append(canvas);
  const outside = document.createElement('div');
  document.body.append(host, outside);
  const { frames, waiting, runAll } = manualFrames();
  const engine = new BoardEngine(canvas, false, { frames, dpr: 1 });
  const scene = new BoardScene({ onPicture: () => engine.invalidate() });
  scene.loadData({
    cards: [
      { id: 'a', x: 0, y: 0 },
      { id: 'b', x: 400, y: 0 },
    ],
    connections: [{ id: 's', sourceId: 'a', targetId: 'b', label: 'met' }],
  });
  const controller = new BoardController(canvas, engine, scene);
  engine.onDraw = (ctx, cam) => scene.draw(ctx, cam.zoom);
  engine.onDrawUI = (ctx) => controller.drawOverlay(ctx);
  const changed = vi.fn();
  controller.onChanged = changed;
  runAll();
  const mouse = (target: EventTarget, type: string, x: number, y: number, init: MouseEventInit = {}) =>
    target.dispatchEvent(
      new MouseEvent(type, {
        bubbles: true,
        cancelable: true,
        clientX: x,
        clientY: y,
        button: 0,
        buttons: type === 'mouseup' ? 0 : 1,
        ...init,
      }),
    );
  return { canvas, outside, engine, scene, controller, changed, waiting, runAll, mouse };
}

describe('engine frames', () => {
  it('draws once for a burst of changes and not at all while idle', () => {
    const { engine, runAll, waiting } = setUp();
    const before = engine.drawCount;
    expect(waiting.size).toBe(0);
    engine.invalidate();
    engine.invalidate();
    engine.invalidate();
    expect(runAll()).toBe(1);
    expect(engine.drawCount).toBe(before + 1);
    expect(waiting.size).toBe(0);
  });

  it('keeps drawing while the zoom eases and stops when it rests', () => {
    const { engine, runAll, waiting } = setUp();
    const zooms: number[] = [];
    engine.onZoomChange = (z) => zooms.push(z);
    engine.zoomAt(100, 100, 2);
    const frames = runAll();
    expect(frames).toBeGreaterThan(10);
    expect(frames).toBeLessThan(10000);
    expect(engine.camera.zoom).toBe(2);
    expect(zooms.at(-1)).toBe(2);
    expect(waiting.size).toBe(0);
  });

  it('a picture that arrives asks for a frame', () => {
    const { engine, runAll } = setUp();
    const loads: (() => void)[] = [];
    const s2 = new BoardScene({
      loader: { load: (_u, _a, done) => loads.push(() => done({} as CanvasImageSource)) },
      onPicture: () => engine.invalidate(),
    });
    s2.loadData({ cards: [{ id: 'i', type: 'image', src: 'data:image/png;base64,AA' }] });
    engine.onDraw = (ctx, cam) => s2.draw(ctx, cam.zoom);
    const before = engine.drawCount;
    loads[0]!();
    expect(runAll()).toBe(1);
    expect(engine.drawCount).toBe(before + 1);
  });

  it('destroy cancels a pending frame', () => {
    const { engine, waiting } = setUp();
    engine.invalidate();
    engine.destroy();
    expect(waiting.size).toBe(0);
    engine.invalidate();
    expect(waiting.size).toBe(0);
  });
});

describe('mouse gestures', () => {
  it('a drag released outside the canvas ends there and is reported once', () => {
    const { canvas, outside, scene, controller, changed, mouse } = setUp();
    mouse(canvas, 'mousedown', 10, 10);
    expect(controller.state).toBe('dragging');
    // the pointer leaves the canvas: moves and the release reach the window only
    mouse(outside, 'mousemove', 900, 700);
    expect(scene.getNode('a')!.x).toBe(890);
    mouse(outside, 'mouseup', 900, 700);
    expect(controller.state).toBe('idle');
    expect(changed).toHaveBeenCalledTimes(1);
    // later moves over the canvas drag nothing
    mouse(canvas, 'mousemove', 50, 50, { buttons: 0 });
    mouse(canvas, 'mouseup', 50, 50);
    expect(scene.getNode('a')!.x).toBe(890);
    expect(changed).toHaveBeenCalledTimes(1);
  });

  it('a release on the canvas ends the gesture once', () => {
    const { canvas, controller, changed, mouse, scene } = setUp();
    mouse(canvas, 'mousedown', 10, 10);
    mouse(canvas, 'mousemove', 30, 40);
    mouse(canvas, 'mouseup', 30, 40);
    expect(controller.state).toBe('idle');
    expect(changed).toHaveBeenCalledTimes(1);
    expect([scene.getNode('a')!.x, scene.getNode('a')!.y]).toEqual([20, 30]);
  });

  it('a box released outside the canvas selects and stops', () => {
    const { canvas, outside, controller, scene, mouse } = setUp();
    mouse(canvas, 'mousedown', -50, -50);
    expect(controller.state).toBe('box-select');
    mouse(outside, 'mousemove', 300, 300);
    mouse(outside, 'mouseup', 300, 300);
    expect(controller.state).toBe('idle');
    expect(scene.getSelected().map((n) => n.id)).toEqual(['a']);
  });

  it('a pan whose release was lost ends at the next move with no button held', () => {
    const { canvas, outside, controller, engine, mouse } = setUp();
    mouse(canvas, 'mousedown', 500, 500, { button: 1, buttons: 4 });
    mouse(outside, 'mousemove', 520, 500, { buttons: 4 });
    expect(engine.camera.x).toBe(20);
    mouse(outside, 'mousemove', 600, 500, { buttons: 0 });
    expect(controller.state).toBe('idle');
    expect(engine.camera.x).toBe(20);
  });

  it('the wheel zooms about the pointer and keeps the page from scrolling', () => {
    const { canvas, engine } = setUp();
    const e = new WheelEvent('wheel', {
      bubbles: true,
      cancelable: true,
      clientX: 200,
      clientY: 100,
      deltaY: -120,
      deltaMode: 1,
    });
    canvas.dispatchEvent(e);
    expect(e.defaultPrevented).toBe(true);
    expect(engine.targetZoom).toBeCloseTo(1.14, 12);
  });

  it('double click edits the item, else a string near its label; context menu reports either', () => {
    const { canvas, controller, scene, mouse } = setUp();
    const edits: string[] = [];
    controller.onEditNode = (n) => edits.push(`node ${n.id}`);
    controller.onEditConnection = (c) => edits.push(`string ${c.id}`);
    const menus: string[] = [];
    controller.onContextMenu = (x, y, item, string) => menus.push(`${x},${y} ${item?.id ?? '-'} ${string?.id ?? '-'}`);
    const m = scene.connections[0]!.midPoint(scene.getNode('a')!, scene.getNode('b')!);
    mouse(canvas, 'dblclick', 10, 10);
    mouse(canvas, 'dblclick', m.x, m.y);
    mouse(canvas, 'dblclick', 900, 900);
    expect(edits).toEqual(['node a', 'string s']);
    const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: m.x, clientY: m.y });
    canvas.dispatchEvent(e);
    expect(e.defaultPrevented).toBe(true);
    expect(menus).toEqual([`${m.x},${m.y} - s`]);
  });
});

describe('keys', () => {
  const key = (target: EventTarget, code: string, init: KeyboardEventInit = {}) => {
    const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, code, ...init });
    target.dispatchEvent(e);
    return e;
  };

  it.each<[string, (c: HTMLCanvasElement) => EventTarget, number]>([
    ['with the canvas focused, Delete removes the selection', (c) => (c.focus(), c), 1],
    [
      'with the focus elsewhere, Delete leaves the board alone',
      (c) => {
        const b = document.createElement('button');
        document.body.append(b);
        b.focus();
        void c;
        return b;
      },
      2,
    ],
    [
      'in a text field, Delete edits the text',
      (c) => {
        const input = document.createElement('input');
        document.body.append(input);
        input.focus();
        void c;
        return input;
      },
      2,
    ],
    [
      'with a dialog open, Delete belongs to it',
      (c) => {
        const d = document.createElement('div');
        d.setAttribute('role', 'dialog');
        document.body.append(d);
        c.focus();
        return c;
      },
      2,
    ],
  ])('%s', (_name, prepare, left) => {
    const { canvas, scene, changed } = setUp();
    scene.getNode('a')!.selected = true;
    const target = prepare(canvas);
    key(target, 'Delete');
    expect(scene.nodes).toHaveLength(left);
    expect(changed).toHaveBeenCalledTimes(left === 1 ? 1 : 0);
  });

  it('tool keys act from the window but not inside editable text; destroy removes the listeners', () => {
    const { controller } = setUp();
    key(document.body, 'KeyC');
    expect(controller.tool).toBe('card');
    const editable = document.createElement('div');
    editable.setAttribute('contenteditable', 'true');
    const inner = document.createElement('span');
    editable.append(inner);
    document.body.append(editable);
    key(inner, 'KeyE');
    expect(controller.tool).toBe('card');
    controller.destroy();
    key(document.body, 'KeyE');
    expect(controller.tool).toBe('card');
  });

  it('Space held pans with the left button; on a focused button it is left to the button', () => {
    const { canvas, controller, mouse } = setUp();
    const button = document.createElement('button');
    document.body.append(button);
    expect(key(button, 'Space').defaultPrevented).toBe(false);
    expect(key(document.body, 'Space').defaultPrevented).toBe(true);
    mouse(canvas, 'mousedown', 10, 10);
    expect(controller.state).toBe('panning');
    expect(canvas.style.cursor).toBe('grabbing');
  });
});

describe('wheelFactor', () => {
  it.each<[string, { deltaY: number; deltaMode: number; ctrlKey: boolean }, number]>([
    ['a pinch', { deltaY: 12, deltaMode: 0, ctrlKey: true }, Math.exp(-0.1)],
    ['a pixel wheel', { deltaY: -60, deltaMode: 0, ctrlKey: false }, Math.exp(0.1)],
    ['a line step up', { deltaY: -3, deltaMode: 1, ctrlKey: false }, 1.14],
    ['a page step down', { deltaY: 1, deltaMode: 2, ctrlKey: false }, 1 / 1.14],
  ])('%s', (_name, e, factor) => {
    expect(wheelFactor(e)).toBeCloseTo(factor, 12);
  });
});
