import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { BoardController } from './BoardController';
import { BoardEngine, LAYER_BUDGET, type FrameScheduler } from './BoardEngine';
import { BoardScene } from './BoardScene';
import type { BoardItem } from './items';
import { fakeContext, type FakeContext } from './test/fakeContext';

// Every canvas gets its own recording context, so a test can tell what the
// screen drew from what went into the cached picture.
const contexts = new Map<HTMLCanvasElement, FakeContext>();
let restore: (() => void) | null = null;

beforeEach(() => {
  const original = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement) {
    let f = contexts.get(this);
    if (!f) {
      f = fakeContext();
      contexts.set(this, f);
    }
    return f.ctx;
  } as unknown as typeof original;
  restore = () => {
    HTMLCanvasElement.prototype.getContext = original;
  };
});

afterEach(() => {
  restore?.();
  contexts.clear();
  document.body.innerHTML = '';
});

function manualFrames() {
  const waiting: (() => void)[] = [];
  const frames: FrameScheduler = {
    request: (cb) => waiting.push(cb),
    cancel: () => {},
  };
  const runAll = () => {
    let n = 0;
    while (waiting.length > 0 && n < 10_000) {
      waiting.shift()!();
      n += 1;
    }
    return n;
  };
  return { frames, runAll };
}

function setUp(size = { width: 800, height: 600 }) {
  const host = document.createElement('div');
  Object.defineProperty(host, 'clientWidth', { value: size.width });
  Object.defineProperty(host, 'clientHeight', { value: size.height });
  const canvas = document.createElement('canvas');
  host.append(canvas);
  document.body.append(host);
  const { frames, runAll } = manualFrames();
  const engine = new BoardEngine(canvas, false, { frames, dpr: 1 });
  const scene = new BoardScene({ onPicture: () => engine.invalidate(), random: () => 0 });
  scene.loadData({
    cards: [
      { id: 'a', x: 0, y: 0, title: 'Alpha' },
      { id: 'b', x: 400, y: 0, title: 'Beta' },
      { id: 'i', type: 'image', x: 0, y: 300, src: '' },
    ],
    connections: [{ id: 's', sourceId: 'a', targetId: 'b', label: 'met' }],
  });
  const controller = new BoardController(canvas, engine, scene);
  engine.layers = scene.layers(() => controller.gestures.dragged.map((d) => d.item));
  engine.setView(100, 100, 1);
  runAll();
  const screen = contexts.get(canvas)!;
  /** What the screen drew in the frames run since the last call. */
  const frame = () => {
    screen.calls.length = 0;
    const ran = runAll();
    return { ran, calls: [...screen.calls], texts: screen.texts() };
  };
  const mouse = (type: string, x: number, y: number) =>
    canvas.dispatchEvent(
      new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, buttons: type === 'mouseup' ? 0 : 1 }),
    );
  return { engine, scene, controller, frame, mouse, screen };
}

const copies = (calls: { name: string; args: unknown[] }[]) => calls.filter((c) => c.name === 'drawImage');

describe('the cached picture of a board', () => {
  it('is painted once, and a pan within its reach only moves the copy', () => {
    const { engine, frame } = setUp();
    const paints = engine.layerPaints;
    expect(paints).toBe(1);

    engine.camera.x += 30;
    engine.invalidate();
    const panned = frame();
    expect(engine.layerPaints).toBe(paints);
    // One copy of the picture, 30 px further right, and nothing of the scene drawn on the screen itself.
    const [copy] = copies(panned.calls);
    expect(panned.texts).toEqual([]);
    expect(copies(panned.calls)).toHaveLength(1);
    const reach = Math.floor(800 * 0.25);
    expect(copy!.args.slice(1)).toEqual([-reach + 30, -Math.floor(600 * 0.25)]);

    // past the picture's edge: painted again
    engine.camera.x += reach;
    engine.invalidate();
    frame();
    expect(engine.layerPaints).toBe(paints + 1);
  });

  it.each<[string, (scene: BoardScene, engine: BoardEngine) => void]>([
    ['an item moved', (s) => (s.getNode('a')!.x += 1)],
    ['a card retitled', (s) => ((s.getNode('a') as BoardItem & { title: string }).title = 'Gamma')],
    ['an item selected', (s) => (s.getNode('b')!.selected = true)],
    ['an item brought to the front', (s) => s.bringToFront(s.getNode('a')!)],
    ['an item removed', (s) => s.remove(s.getNode('i')!)],
    ['a picture arrived', (s) => ((s.getNode('i') as BoardItem & { _img: unknown })._img = {})],
    ['a string relabelled', (s) => (s.connections[0]!.label = 'saw')],
    ['a string recoloured', (s) => (s.connections[0]!.color = 'blue')],
    ['a string added', (s) => s.connect(s.getNode('b')!, s.getNode('i')!, 'red')],
    ['the background changed', (_s, e) => (e.background = { type: 'color', color: '#1e3a2f' })],
    ['the theme changed', (_s, e) => (e.lightMode = true)],
  ])('is painted again when %s, whoever changed it', (_name, change) => {
    const { engine, scene, frame } = setUp();
    const paints = engine.layerPaints;
    engine.invalidate();
    frame();
    expect(engine.layerPaints).toBe(paints);
    change(scene, engine);
    engine.invalidate();
    frame();
    expect(engine.layerPaints).toBe(paints + 1);
  });

  it('draws dragged items and their strings over it each frame, and paints it only when a drag starts and ends', () => {
    const { engine, frame, mouse } = setUp();
    const paints = engine.layerPaints;
    // press on card a (its centre: world 120, 80; screen 220, 180)
    mouse('mousedown', 220, 180);
    frame();
    expect(engine.layerPaints).toBe(paints + 1);
    const moves = [];
    for (let i = 1; i <= 5; i += 1) {
      mouse('mousemove', 220 + 10 * i, 180);
      moves.push(frame());
    }
    expect(engine.layerPaints).toBe(paints + 1);
    for (const m of moves) {
      // the dragged card with its text, then its string over the strings' own copy
      expect(m.texts).toEqual(['Alpha', 'met']);
      expect(copies(m.calls)).toHaveLength(2);
    }
    mouse('mouseup', 270, 180);
    const after = frame();
    expect(engine.layerPaints).toBe(paints + 2);
    expect(after.texts).toEqual([]);
    expect(copies(after.calls)).toHaveLength(1);
  });

  it('is stretched while the zoom eases, and painted sharp once the camera rests', () => {
    const { engine, frame } = setUp();
    const paints = engine.layerPaints;
    engine.zoomAt(400, 300, 1.5);
    const { ran, calls } = frame();
    expect(ran).toBeGreaterThan(10);
    // a few paints as the stretch runs out or the screen leaves the picture, and the last one sharp
    expect(engine.layerPaints - paints).toBeLessThan(ran / 3);
    expect(engine.camera.zoom).toBe(1.5);
    const last = copies(calls).at(-1)!;
    expect(last.args).toHaveLength(3);
    const stretched = copies(calls).filter((c) => c.args.length === 5);
    expect(stretched.length).toBeGreaterThan(0);
  });

  it('is not kept for a screen too large for its budget: the scene is drawn straight onto the screen', () => {
    const side = Math.ceil(Math.sqrt(LAYER_BUDGET)) + 10;
    const { engine, frame } = setUp({ width: side, height: side });
    engine.invalidate();
    const direct = frame();
    expect(engine.layerPaints).toBe(0);
    expect(direct.texts).toEqual(['Alpha', 'Beta', '📷', 'Evidence', 'met']);
    expect(copies(direct.calls)).toHaveLength(0);
  });
});
