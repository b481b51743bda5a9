import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { BoardController } from './BoardController';
import { BoardEngine, LAYER_BUDGET, type FrameScheduler } from './BoardEngine';
import { BoardScene } from './BoardScene';
import { RING_STEPS, SHARPEN_BANDS } from './drawing/sceneCache';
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
  const runOne = () => void waiting.shift()?.();
  const runAll = () => {
    let n = 0;
    while (waiting.length > 0 && n < 10_000) {
      waiting.shift()!();
      n += 1;
    }
    return n;
  };
  return { frames, runAll, runOne };
}

function setUp(size = { width: 800, height: 600 }, wheelZoom = true) {
  const host = document.createElement('div');
  Object.defineProperty(host, 'clientWidth', { value: size.width });
  Object.defineProperty(host, 'clientHeight', { value: size.height });
  const canvas = document.createElement('canvas');
  host.append(canvas);
  document.body.append(host);
  const { frames, runAll, runOne } = manualFrames();
  const idle = manualFrames();
  const engine = new BoardEngine(canvas, false, { frames, idle: idle.frames, wheelZoom, dpr: 1 });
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
  /** What the screen drew in the next frame alone. */
  const oneFrame = () => {
    screen.calls.length = 0;
    runOne();
    return [...screen.calls];
  };
  return { engine, scene, controller, frame, oneFrame, mouse, screen, idle };
}

const copies = (calls: { name: string; args: unknown[] }[]) => calls.filter((c) => c.name === 'drawImage');

describe('the cached pictures of a board', () => {
  it('are painted for the screen, then past it a ring a frame; a pan copies them and paints only the strip it brings into view', () => {
    const { engine, frame } = setUp();
    expect(engine.layerPaints).toEqual({ whole: 1, patched: 0 });
    // The strings' picture: it clips to what it paints and to nothing else.
    const over = [...contexts.values()][2]!;
    const reach = { x: Math.floor(800 * 0.25), y: Math.floor(600 * 0.25) };
    const clips = () => over.calls.filter((c) => c.name === 'rect').map((c) => c.args);
    // the screen, within the canvas that reaches past it; then the rest of
    // the canvas, each pixel once, around the screen outwards
    const painted = clips();
    expect(painted[0]).toEqual([reach.x, reach.y, 800, 600]);
    const area = (r: unknown[]) => (r[2] as number) * (r[3] as number);
    expect(painted.reduce((sum, r) => sum + area(r), 0)).toBe((800 + 2 * reach.x) * (600 + 2 * reach.y));
    expect(painted.some((r) => (r[0] as number) === 0 && (r[1] as number) === 0)).toBe(true);

    over.calls.length = 0;
    engine.camera.x += 30;
    engine.invalidate();
    const panned = frame();
    // One copy of each picture, 30 px further right, nothing painted, and nothing drawn on the screen itself.
    expect(engine.layerPaints).toEqual({ whole: 1, patched: 0 });
    expect(panned.texts).toEqual([]);
    expect(copies(panned.calls).map((c) => c.args.slice(1))).toEqual([
      [-reach.x + 30, -reach.y],
      [-reach.x + 30, -reach.y],
    ]);
    expect(clips()).toEqual([]);

    // past the pictures' edge: they move on, keeping what was painted, and
    // paint the 50 px brought into view beside it, as high as it reaches
    over.calls.length = 0;
    engine.camera.x += reach.x + 50 - 30;
    engine.invalidate();
    frame();
    expect(engine.layerPaints).toEqual({ whole: 1, patched: 1 });
    expect(clips()).toEqual([[reach.x, 0, 50, 600 + 2 * reach.y]]);
  });

  it('while a zoom eases past what the pictures serve, paint the view it comes to rest at a band a frame, to take over', () => {
    const { engine, oneFrame, screen } = setUp();
    // every picture's clips, on whichever canvas
    const clips = () =>
      [...contexts.values()]
        .filter((f) => f !== screen)
        .flatMap((f) => f.calls.filter((c) => c.name === 'rect').map((c) => c.args));
    engine.zoomAt(400, 300, 0.4);
    const frames: { clips: unknown[][]; copies: number }[] = [];
    while (engine.framePending) {
      const c0 = clips().length;
      const drawn = oneFrame();
      frames.push({ clips: clips().slice(c0), copies: copies(drawn).length });
    }
    // Never painted whole, nor sharpened at rest: the pictures painted ahead are at the zoom it rests at.
    expect(engine.layerPaints.whole).toBe(1);
    expect(engine.layerPainting).toBe(false);
    expect(engine.camera.zoom).toBeCloseTo(0.4, 6);
    // Each frame painted at most one band of them (the last one to be taken over may finish the rest).
    const band = Math.ceil((600 * 1.5) / SHARPEN_BANDS);
    const painting = frames.filter((f) => f.clips.length > 0);
    expect(painting.length).toBeGreaterThan(1);
    for (const f of painting.slice(0, -1)) for (const r of f.clips) expect(r[3]).toBeLessThanOrEqual(band);
    // every frame showed the two pictures
    for (const f of frames) expect(f.copies).toBe(2);
  });

  it('make the canvases a zoom paints into while the board rests, one an idle task, so that a zoom makes none', () => {
    const { engine, oneFrame, idle } = setUp();
    const made = () => contexts.size;
    const atRest = made();
    // one canvas a task: the two painted ahead, then the stand-in
    for (let i = 1; i <= 3; i += 1) {
      idle.runOne();
      expect(made()).toBe(atRest + i);
    }
    expect(idle.runAll()).toBe(0);
    // a zoom eased, and one at rest that keeps a stand-in
    engine.zoomAt(400, 300, 0.4);
    while (engine.framePending) oneFrame();
    engine.setView(engine.camera.x, engine.camera.y, engine.camera.zoom * 1.5);
    while (engine.framePending) oneFrame();
    expect(made()).toBe(atRest + 3);
    expect(idle.runAll()).toBe(0);

    // A touch screen makes them at its first eased zoom instead.
    contexts.clear();
    const touch = setUp(undefined, false);
    expect(touch.idle.runAll()).toBe(0);
    expect(contexts.size).toBe(atRest);
  });

  it.each<[string, (scene: BoardScene, engine: BoardEngine) => void, 'whole' | 'patched']>([
    ['an item moved', (s) => (s.getNode('a')!.x += 1), 'patched'],
    ['a card retitled', (s) => ((s.getNode('a') as BoardItem & { title: string }).title = 'Gamma'), 'patched'],
    ['an item selected', (s) => (s.getNode('b')!.selected = true), 'patched'],
    ['an item brought to the front', (s) => s.bringToFront(s.getNode('a')!), 'patched'],
    ['an item removed', (s) => s.remove(s.getNode('i')!), 'patched'],
    ['a picture arrived', (s) => ((s.getNode('i') as BoardItem & { _img: unknown })._img = {}), 'patched'],
    ['a string relabelled', (s) => (s.connections[0]!.label = 'saw'), 'patched'],
    ['a string recoloured', (s) => (s.connections[0]!.color = 'blue'), 'patched'],
    ['a string added', (s) => s.connect(s.getNode('b')!, s.getNode('i')!, 'red'), 'patched'],
    ['the background changed', (_s, e) => (e.background = { type: 'color', color: '#1e3a2f' }), 'whole'],
    ['the theme changed', (_s, e) => (e.lightMode = true), 'whole'],
  ])('are painted again where %s, whoever changed it', (_name, change, how) => {
    const { engine, scene, frame } = setUp();
    const before = engine.layerPaints;
    engine.invalidate();
    frame();
    expect(engine.layerPaints).toEqual(before);
    change(scene, engine);
    engine.invalidate();
    frame();
    expect(engine.layerPaints[how]).toBe(before[how] + 1);
    expect(engine.layerPaints[how === 'whole' ? 'patched' : 'whole']).toBe(
      before[how === 'whole' ? 'patched' : 'whole'],
    );
  });

  it('paint only where a change shows: a moved card and what lies under it, not the far items', () => {
    const { engine, scene, frame, screen } = setUp();
    const under = [...contexts.values()].find((f) => f !== screen && f.texts().includes('Alpha'))!;
    under.calls.length = 0;
    scene.getNode('b')!.y += 10;
    engine.invalidate();
    frame();
    // Beta is drawn again (with the string over it in the other picture); Alpha and the picture item are not.
    expect(under.texts()).toEqual(['Beta']);
  });

  it('draw dragged items and their strings over them each frame, patching only where a drag starts and ends', () => {
    const { engine, frame, mouse } = setUp();
    // press on card a (its centre: world 120, 80; screen 220, 180)
    mouse('mousedown', 220, 180);
    frame();
    expect(engine.layerPaints).toEqual({ whole: 1, patched: 1 });
    const moves = [];
    for (let i = 1; i <= 5; i += 1) {
      mouse('mousemove', 220 + 10 * i, 180);
      moves.push(frame());
    }
    expect(engine.layerPaints).toEqual({ whole: 1, patched: 1 });
    for (const m of moves) {
      // the dragged card with its text, then its string over the strings' copy
      expect(m.texts).toEqual(['Alpha', 'met']);
      expect(copies(m.calls)).toHaveLength(2);
    }
    mouse('mouseup', 270, 180);
    const after = frame();
    expect(engine.layerPaints).toEqual({ whole: 1, patched: 2 });
    expect(after.texts).toEqual([]);
  });

  it.each([
    ['in', 1.5],
    ['out', 1 / 1.5],
  ])('are stretched while the zoom eases %s, and painted sharp once the camera rests', (_way, factor) => {
    const { engine, frame } = setUp();
    engine.zoomAt(400, 300, factor);
    const { ran, calls } = frame();
    expect(ran).toBeGreaterThan(10);
    // a few paints as the stretch runs out or the screen leaves the pictures, and the last one sharp
    expect(engine.layerPaints.whole - 1).toBeLessThan(ran / 4);
    expect(engine.camera.zoom).toBeCloseTo(factor, 10);
    const last = copies(calls).at(-1)!;
    expect(last.args).toHaveLength(3);
    const stretched = copies(calls).filter((c) => c.args.length === 5);
    expect(stretched.length).toBeGreaterThan(ran);
  });

  it('after a new zoom at rest, keep the screen as it was as a stand-in and paint a band of it a frame', () => {
    const { engine, frame, oneFrame, screen } = setUp();
    const over = [...contexts.values()][2]!;
    const clips = () => over.calls.filter((c) => c.name === 'rect').map((c) => c.args);
    over.calls.length = 0;
    engine.setView(100, 100, 1.25);
    const first = oneFrame();
    const band = 600 / SHARPEN_BANDS;
    const reach = { x: Math.floor(800 * 0.25), y: Math.floor(600 * 0.25) };
    expect(clips()).toEqual([[reach.x, reach.y, 800, band]]);
    // the old pictures stretched onto the stand-in; on the screen the stand-in below the band and the two new pictures at the screen's scale
    const [standInCanvas, standIn] = [...contexts.entries()].find(
      ([, f]) => f !== screen && copies(f.calls).some((c) => c.args.length === 5),
    )!;
    expect(copies(standIn.calls).map((c) => c.args.length)).toEqual([5, 5]);
    expect(copies(first).map((c) => c.args.length)).toEqual([9, 3, 3]);
    expect(copies(first)[0]!.args.slice(1)).toEqual([0, band, 800, 600 - band, 0, band, 800, 600 - band]);
    const rest = frame();
    // then the rings past the screen
    expect(rest.ran).toBe(SHARPEN_BANDS - 1 + RING_STEPS);
    expect(clips().slice(0, SHARPEN_BANDS)).toEqual(
      Array.from({ length: SHARPEN_BANDS }, (_, i) => [reach.x, reach.y + i * band, 800, band]),
    );
    expect(engine.layerPaints).toEqual({ whole: 2, patched: 0 });
    // Sharp: the stand-in is no longer drawn; idle, nothing more is. Its
    // canvas is kept for the next zoom (a fresh one cost half a frame).
    engine.invalidate();
    expect(copies(frame().calls)).toHaveLength(2);
    expect(frame().ran).toBe(0);
    expect([standInCanvas.width, standInCanvas.height]).toEqual([800, 600]);

    // A pan in the middle of it has the rest of the screen painted at once (here, as it is most of it, whole), then the rings past it.
    engine.setView(100, 100, 1.5);
    oneFrame();
    over.calls.length = 0;
    engine.camera.x += 10;
    engine.invalidate();
    const panned = frame();
    expect(panned.ran).toBe(1 + RING_STEPS);
    expect(copies(panned.calls)).toHaveLength(2 * (1 + RING_STEPS));
    const painted = clips().reduce((sum, r) => sum + (r[2] as number) * (r[3] as number), 0);
    expect(painted).toBeGreaterThanOrEqual(800 * 600 - 800 * band);

    // A texture's pattern is painted a band a frame too.
    engine.background = { type: 'texture', id: 'cork' };
    frame();
    over.calls.length = 0;
    engine.setView(100, 100, 1.25);
    expect(frame().ran).toBe(SHARPEN_BANDS + RING_STEPS);
    expect(clips().slice(0, SHARPEN_BANDS)).toEqual(
      Array.from({ length: SHARPEN_BANDS }, (_, i) => [reach.x, reach.y + i * band, 800, band]),
    );
  });

  it('are not kept for a screen too large for their budget: the scene is drawn straight onto the screen', () => {
    const side = Math.ceil(Math.sqrt(LAYER_BUDGET)) + 10;
    const { engine, frame } = setUp({ width: side, height: side });
    engine.invalidate();
    const direct = frame();
    expect(engine.layerPaints).toEqual({ whole: 0, patched: 0 });
    expect(direct.texts).toEqual(['Alpha', 'Beta', '📷', 'Evidence', 'met']);
    expect(copies(direct.calls)).toHaveLength(0);
  });
});
