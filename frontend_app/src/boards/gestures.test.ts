import { describe, expect, it, vi } from 'vitest';
import { BoardScene } from './BoardScene';
import { newMotion, screenToWorld, shiftZoomFocus, worldToScreen } from './camera';
import { BoardGestures, MIDDLE_BUTTON, type BoardTool, type GestureView } from './gestures';

// Camera at (100, 50), zoom 2: world (x, y) shows at (100 + 2x, 50 + 2y).
function setUp() {
  const motion = newMotion();
  Object.assign(motion.camera, { x: 100, y: 50, zoom: 2 });
  const view: GestureView & { fits: number } = {
    camera: motion.camera,
    fits: 0,
    screenToWorld: (x, y) => screenToWorld(motion.camera, x, y),
    worldToScreen: (x, y) => worldToScreen(motion.camera, x, y),
    shiftZoomFocus: (dx, dy) => shiftZoomFocus(motion, dx, dy),
    fitToContent: () => void (view.fits += 1),
    invalidate: vi.fn(),
  };
  const scene = new BoardScene();
  scene.loadData({
    cards: [
      { id: 'a', x: 0, y: 0 },
      { id: 'b', x: 300, y: 0 },
      { id: 'c', x: 0, y: 300 },
    ],
  });
  const requests = {
    onAddCard: vi.fn(),
    onAddImage: vi.fn(),
    onAddPdf: vi.fn(),
    onToolChange: vi.fn(),
    onChanged: vi.fn(),
  };
  const g = new BoardGestures(view, scene, requests);
  /** Screen point of a world point. */
  const at = (x: number, y: number) => worldToScreen(motion.camera, x, y);
  const sel = () => scene.getSelected().map((n) => n.id);
  return { g, view, scene, requests, at, sel, motion, node: (id: string) => scene.getNode(id)! };
}

describe('pressing and dragging', () => {
  it('drags the whole selection when a selected item is pressed, and reports the change on release', () => {
    const { g, at, node, sel, requests, scene } = setUp();
    node('a').selected = true;
    node('c').selected = true;
    g.press(at(10, 310));
    expect(g.state).toBe('dragging');
    expect(sel()).toEqual(['a', 'c']);
    expect(scene.nodes.at(-1)!.id).toBe('c');
    g.move(at(60, 330), 1);
    expect([node('a').x, node('a').y, node('c').x, node('c').y]).toEqual([50, 20, 50, 320]);
    expect(requests.onChanged).not.toHaveBeenCalled();
    g.release(at(60, 330));
    expect(g.state).toBe('idle');
    expect(requests.onChanged).toHaveBeenCalledTimes(1);
  });

  it.each<[string, boolean, string[]]>([
    ['a plain press on an unselected item selects it alone', false, ['b']],
    ['Shift adds it to the selection', true, ['a', 'b']],
  ])('%s', (_name, shift, expected) => {
    const { g, at, node, sel } = setUp();
    node('a').selected = true;
    g.press({ ...at(310, 10), shift });
    expect(sel().sort()).toEqual(expected);
  });

  it('reports a press and release without a move too: the item came to the front', () => {
    const { g, at, requests, scene } = setUp();
    g.press(at(10, 10));
    g.release(at(10, 10));
    expect(scene.nodes.map((n) => n.id)).toEqual(['b', 'c', 'a']);
    expect(requests.onChanged).toHaveBeenCalledTimes(1);
  });

  it.each<[BoardTool, 'onAddCard' | 'onAddImage' | 'onAddPdf', [number, number]]>([
    ['card', 'onAddCard', [1000 - 120, 1000 - 80]],
    ['image', 'onAddImage', [1000 - 100, 1000 - 116]],
    ['pdf', 'onAddPdf', [1000 - 100, 1000 - 116]],
  ])('the %s tool adds on empty space, centred on the click, then selects', (tool, request, corner) => {
    const { g, at, requests } = setUp();
    g.setTool(tool);
    g.press(at(1000, 1000));
    expect(requests[request]).toHaveBeenCalledWith(...corner);
    expect(g.tool).toBe('select');
    expect(g.state).toBe('idle');
  });

  it('the card tool on an existing item drags it and adds nothing', () => {
    const { g, at, requests } = setUp();
    g.setTool('card');
    g.press(at(10, 10));
    expect(g.state).toBe('dragging');
    expect(requests.onAddCard).not.toHaveBeenCalled();
    expect(g.tool).toBe('card');
  });
});

describe('box selection', () => {
  it('selects items whose centres lie in the box, in world terms', () => {
    const { g, at, sel, node } = setUp();
    node('b').selected = true;
    g.press(at(-20, -20));
    expect(sel()).toEqual([]);
    // A's centre (120, 80) and C's (120, 380) inside; B's (420, 80) outside
    g.move(at(200, 400), 1);
    expect(g.state).toBe('box-select');
    g.release(at(200, 400));
    expect(sel()).toEqual(['a', 'c']);
    expect(g.boxStart).toBeNull();
  });

  it('a move seen with no button held ends the gesture with the box as it last was', () => {
    const { g, at, sel } = setUp();
    g.press(at(-20, -20));
    g.move(at(200, 400), 1);
    // the release happened outside the window; the pointer comes back with no button held
    g.move(at(2000, 2000), 0);
    expect(g.state).toBe('idle');
    expect(sel()).toEqual(['a', 'c']);
    g.move(at(0, 0), 0);
    expect(sel()).toEqual(['a', 'c']);
  });
});

describe('panning', () => {
  it.each<[string, (g: BoardGestures) => void, number]>([
    ['middle button', () => {}, MIDDLE_BUTTON],
    ['Space and left button', (g) => g.keyDown({ code: 'Space' }), 0],
    ['the pan tool', (g) => g.setTool('pan'), 0],
  ])('%s pans by the pointer’s movement', (_name, prepare, button) => {
    const { g, motion } = setUp();
    prepare(g);
    expect(g.press({ x: 500, y: 500, button })).toBe(true);
    g.move({ x: 530, y: 490 }, 1);
    g.move({ x: 540, y: 480 }, 1);
    expect([motion.camera.x, motion.camera.y]).toEqual([140, 30]);
    expect(motion.focusScreen).toEqual({ x: 40, y: -20 });
    g.release();
    expect(g.state).toBe('idle');
  });

  it('the right button does nothing', () => {
    const { g, at } = setUp();
    expect(g.press({ ...at(10, 10), button: 2 })).toBe(false);
    expect(g.state).toBe('idle');
  });
});

describe('making strings', () => {
  it('joins the first pressed item to the next, keeps the tool, and ignores the source itself', () => {
    const { g, at, scene, requests } = setUp();
    g.setTool('connect');
    g.connColor = 'blue';
    g.press(at(10, 10));
    expect(g.state).toBe('connecting');
    g.move(at(200, 200));
    expect(g.looseEnd).toEqual({ x: 200, y: 200 });
    g.press(at(20, 20));
    expect(scene.connections).toHaveLength(0);
    g.press(at(310, 10));
    expect(scene.connections.map((c) => [c.sourceId, c.targetId, c.color])).toEqual([['a', 'b', 'blue']]);
    expect(requests.onChanged).toHaveBeenCalledTimes(1);
    expect([g.state, g.tool, g.source]).toEqual(['idle', 'connect', null]);
  });

  it.each<[string, (g: BoardGestures, at: (x: number, y: number) => { x: number; y: number }) => void]>([
    ['empty space', (g, at) => g.press(at(-500, -500))],
    ['Escape', (g) => g.keyDown({ code: 'Escape' })],
    ['another tool', (g) => g.setTool('select')],
  ])('%s abandons a string in the making', (_name, act) => {
    const { g, at, scene } = setUp();
    g.setTool('connect');
    g.press(at(10, 10));
    act(g, at);
    expect([g.state, g.source, g.looseEnd]).toEqual(['idle', null, null]);
    expect(scene.connections).toHaveLength(0);
  });
});

describe('keys', () => {
  it.each<[string, { code: string; ctrl?: boolean; meta?: boolean }, BoardTool]>([
    ['H', { code: 'KeyH' }, 'pan'],
    ['C', { code: 'KeyC' }, 'card'],
    ['I', { code: 'KeyI' }, 'image'],
    ['P', { code: 'KeyP' }, 'pdf'],
    ['E', { code: 'KeyE' }, 'connect'],
    ['Ctrl+C changes nothing', { code: 'KeyC', ctrl: true }, 'connect'],
    ['Cmd+E changes nothing', { code: 'KeyE', meta: true }, 'connect'],
    ['Ctrl+V selects', { code: 'KeyV', ctrl: true }, 'select'],
  ])('%s', (_name, key, tool) => {
    const { g } = setUp();
    g.setTool('connect');
    g.keyDown(key);
    expect(g.tool).toBe(tool);
  });

  it('Delete acts only while the board has the keyboard, and reports only a real change', () => {
    const { g, node, scene, requests } = setUp();
    node('a').selected = true;
    expect(g.keyDown({ code: 'Delete', boardFocused: false })).toBe(false);
    expect(scene.nodes).toHaveLength(3);
    g.keyDown({ code: 'Backspace', boardFocused: true });
    expect(scene.nodes.map((n) => n.id)).toEqual(['b', 'c']);
    expect(requests.onChanged).toHaveBeenCalledTimes(1);
    g.keyDown({ code: 'Delete', boardFocused: true });
    expect(requests.onChanged).toHaveBeenCalledTimes(1);
  });

  it('F and Ctrl+F fit the board; Escape clears the selection', () => {
    const { g, view, node, sel } = setUp();
    g.keyDown({ code: 'KeyF' });
    g.keyDown({ code: 'KeyF', ctrl: true });
    expect(view.fits).toBe(2);
    node('a').selected = true;
    g.keyDown({ code: 'Escape' });
    expect(sel()).toEqual([]);
  });
});
