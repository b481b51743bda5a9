import { describe, expect, it } from 'vitest';
import type { BoardDocument } from './boardDocument';
import { BoardScene } from './BoardScene';
import { isPictureItem, type BoardItem, type PictureLoader } from './items';
import { fakeContext } from './test/fakeContext';

/** A loader that records what it was asked for and decodes on demand. */
function recordingLoader() {
  const asked: { url: string; anonymous: boolean; done: (p: CanvasImageSource) => void }[] = [];
  const loader: PictureLoader = { load: (url, anonymous, done) => asked.push({ url, anonymous, done }) };
  return { loader, asked };
}

// Three cards in a row and a picture over the middle one.
const DOC: BoardDocument = {
  version: 'board',
  cards: [
    { type: 'card', id: 'a', x: 0, y: 0, title: 'A', body: '', color: 'default' },
    { type: 'card', id: 'b', x: 300, y: 0, title: 'B', body: '', color: 'red' },
    { type: 'card', id: 'c', x: 600, y: 0, title: 'C', body: '', color: 'blue' },
    { type: 'image', id: 'i', x: 320, y: 20, src: 'attachment:att-1', label: '', width: 200, height: 180 },
  ],
  connections: [
    { id: 'ab', sourceId: 'a', targetId: 'b', color: 'blue', label: 'saw' },
    { id: 'dangling', sourceId: 'a', targetId: 'gone', color: 'red', label: '' },
  ],
};

function loaded(): BoardScene {
  const scene = new BoardScene();
  scene.loadData(structuredClone(DOC));
  return scene;
}

const ids = (items: BoardItem[]) => items.map((n) => n.id);
const node = (s: BoardScene, id: string) => s.getNode(id)!;

describe('BoardScene edits', () => {
  it.each<[string, (s: BoardScene) => void, string[], string[]]>([
    ['remove takes the item and all of its strings', (s) => s.remove(node(s, 'a')), ['b', 'c', 'i'], []],
    ['removing an item without strings keeps them', (s) => s.remove(node(s, 'c')), ['a', 'b', 'i'], ['ab', 'dangling']],
    [
      'bringToFront moves the item to the top',
      (s) => s.bringToFront(node(s, 'a')),
      ['b', 'c', 'i', 'a'],
      ['ab', 'dangling'],
    ],
    [
      'connect in the other direction answers the existing string',
      (s) => void s.connect(node(s, 'b'), node(s, 'a'), 'green', 'x'),
      ['a', 'b', 'c', 'i'],
      ['ab', 'dangling'],
    ],
    [
      'deleteSelected removes the selected items only',
      (s) => {
        node(s, 'b').selected = true;
        node(s, 'i').selected = true;
        expect(s.deleteSelected()).toBe(true);
      },
      ['a', 'c'],
      ['dangling'],
    ],
    [
      'deleteSelected with nothing selected reports no change',
      (s) => expect(s.deleteSelected()).toBe(false),
      ['a', 'b', 'c', 'i'],
      ['ab', 'dangling'],
    ],
  ])('%s', (_name, edit, nodes, strings) => {
    const s = loaded();
    edit(s);
    expect(ids(s.nodes)).toEqual(nodes);
    expect(s.connections.map((c) => c.id)).toEqual(strings);
  });

  it('joining already joined items keeps the first string’s colour and label; a new pair gets a new string', () => {
    const s = loaded();
    const again = s.connect(node(s, 'a'), node(s, 'b'), 'green', 'other');
    expect(again.toJSON()).toEqual(DOC.connections[0]);
    const made = s.connect(node(s, 'b'), node(s, 'c'), 'purple');
    expect(made.toJSON()).toMatchObject({ sourceId: 'b', targetId: 'c', color: 'purple', label: '' });
    expect(s.connections.at(-1)).toBe(made);
  });

  it('duplicate copies the record under a new id, 24 further, with the loaded picture and no strings', () => {
    const { loader, asked } = recordingLoader();
    const s = new BoardScene({ loader });
    s.loadData({ cards: [{ id: 'p', type: 'image', src: 'data:image/png;base64,AA', label: 'door', x: 10, y: 5 }] });
    const picture = {} as CanvasImageSource;
    asked[0]!.done(picture);
    const original = node(s, 'p');
    const copy = s.duplicate(original);
    expect(copy.id).not.toBe('p');
    expect(copy.id).toMatch(/^img-/);
    expect(s.nodes.at(-1)).toBe(copy);
    const { id: _a, ...copied } = copy.toJSON();
    const { id: _b, ...source } = original.toJSON();
    expect(copied).toEqual({ ...source, x: 34, y: 29 });
    expect(isPictureItem(copy) && copy._img).toBe(picture);
    expect(asked).toHaveLength(2); // the copy loads its src too, but shows the shared picture at once
  });

  it('selectInRect takes items by their centre, corners in any order, leaving others as they were', () => {
    const s = loaded();
    node(s, 'c').selected = true;
    // covers A's centre (120, 80) but only part of B (centre 420, 80)
    s.selectInRect(400, 200, -10, -10);
    expect(ids(s.getSelected())).toEqual(['a', 'c']);
    s.clearSelection();
    s.connections[0]!.selected = true;
    expect(s.getSelected()).toEqual([]);
    expect(s.connections[0]!.selected).toBe(true);
  });

  it('keeps a dangling string in the saved data but neither draws nor hits it', () => {
    const s = loaded();
    expect(s.toData().connections.map((c) => c.id)).toEqual(['ab', 'dangling']);
    const mid = s.connections[1]!;
    expect(s.endsOf(mid)).toBeNull();
    const { ctx, calls } = fakeContext();
    s.draw(ctx, 1);
    // one string drawn: two bezier passes
    expect(calls.filter((c) => c.name === 'bezierCurveTo')).toHaveLength(2);
  });

  it('skips what lies wholly outside the visible rectangle, but draws a string that crosses it', () => {
    const s = new BoardScene();
    s.loadData({
      cards: [
        { id: 'in', x: 100, y: 100, title: 'in' },
        { id: 'east', x: 5000, y: 100, title: 'east' },
        { id: 'west', x: -5000, y: 100, title: 'west' },
        { id: 'far', x: 5000, y: 5000, title: 'far' },
      ],
      connections: [
        { id: 'across', sourceId: 'west', targetId: 'east' },
        { id: 'away', sourceId: 'east', targetId: 'far' },
      ],
    });
    const { ctx, calls, texts } = fakeContext();
    s.draw(ctx, 1, { x: 0, y: 0, width: 1000, height: 600 });
    expect(texts()).toEqual(['in']);
    expect(calls.filter((c) => c.name === 'bezierCurveTo')).toHaveLength(2);
  });

  it('saves the items in stacking order with their records as read', () => {
    const s = loaded();
    s.bringToFront(node(s, 'a'));
    const data = s.toData();
    expect(data.cards.map((c) => c.id)).toEqual(['b', 'c', 'i', 'a']);
    expect(data.cards[2]).toEqual(DOC.cards[3]);
    expect(Object.keys(data.connections[0]!)).toEqual(['id', 'sourceId', 'targetId', 'color', 'label']);
  });
});

describe('hit tests', () => {
  // A at (0,0) 240 × 160; B at (300,0); picture over B at (320,20) 200 × 212.
  it.each<[string, number, number, string | null]>([
    ['inside a card', 100, 100, 'a'],
    ['on a card’s corner, edges included', 240, 160, 'a'],
    ['just outside a card', 240.01, 80, null],
    ['where two overlap, the topmost', 400, 100, 'i'],
    ['below the card, on the picture’s label band', 400, 231, 'i'],
    ['past the picture’s whole height', 400, 232.5, null],
    ['empty space', -50, -50, null],
  ])('%s', (_name, x, y, expected) => {
    expect(loaded().hitTestNode(x, y)?.id ?? null).toBe(expected);
  });

  it('a string is hit within 24 units of its label point only', () => {
    const s = loaded();
    const string = s.connections[0]!;
    const m = string.midPoint(node(s, 'a'), node(s, 'b'));
    // anchors (120,5) and (420,5): sag min(54, 55) = 54, label point 29.7 below the chord
    expect(m.x).toBeCloseTo(270);
    expect(m.y).toBeCloseTo(5 + 0.55 * 54);
    expect(s.hitTestConnection(m.x + 23.9, m.y)).toBe(string);
    expect(s.hitTestConnection(m.x, m.y + 24)).toBeNull();
    // on the curve near its end, far from the label point
    expect(s.hitTestConnection(130, 8)).toBeNull();
  });
});

describe('loading and pictures', () => {
  it('builds a picture per kind and starts loading only sources that hold their bytes', () => {
    const { loader, asked } = recordingLoader();
    const s = new BoardScene({ loader });
    s.loadData({
      cards: [
        { id: '1', type: 'image', src: 'attachment:a1' },
        { id: '2', type: 'image', src: 'https://tracker.example/p.png' },
        { id: '3', type: 'image', src: 'data:image/png;base64,AA' },
        { id: '4', type: 'pdf', src: 'data:application/pdf;base64,AA', thumbnailSrc: 'data:image/jpeg;base64,BB' },
        { id: '5', type: 'image', src: '' },
        { id: '6', type: 'note' },
      ],
    });
    expect(s.nodes.map((n) => n.type)).toEqual(['image', 'image', 'image', 'pdf', 'image', 'card']);
    expect(asked.map((a) => [a.url, a.anonymous])).toEqual([
      ['data:image/png;base64,AA', false],
      ['data:image/jpeg;base64,BB', false],
    ]);
  });

  it('resolveImages loads the resolved URL; a PDF keeps a data-URL thumbnail, never an object URL', () => {
    const { loader, asked } = recordingLoader();
    let pictures = 0;
    const s = new BoardScene({ loader, onPicture: () => (pictures += 1) });
    s.loadData({
      cards: [
        { id: 'i', type: 'image', src: 'attachment:a1' },
        { id: 'p', type: 'pdf', src: 'attachment:a2' },
        { id: 'q', type: 'pdf', src: 'attachment:a3' },
        { id: 'n', type: 'image', src: 'attachment:unknown' },
      ],
    });
    s.resolveImages(
      new Map([
        ['attachment:a1', 'blob:http://x/1'],
        ['attachment:a2', 'data:image/jpeg;base64,T'],
        ['attachment:a3', 'blob:http://x/3'],
      ]),
    );
    expect(asked.map((a) => [a.url, a.anonymous])).toEqual([
      ['blob:http://x/1', true],
      ['data:image/jpeg;base64,T', false],
      ['blob:http://x/3', true],
    ]);
    const [p, q] = [s.getNode('p')!, s.getNode('q')!];
    expect(p.toJSON()).toMatchObject({ src: 'attachment:a2', thumbnailSrc: 'data:image/jpeg;base64,T' });
    expect(q.toJSON()).not.toHaveProperty('thumbnailSrc');
    asked[0]!.done({} as CanvasImageSource);
    expect(pictures).toBe(1);
  });
});

describe('ids', () => {
  it('a new id never repeats one in the scene, even when the random part repeats', () => {
    const s = loaded();
    // The random source always gives the same bytes: only the counter and the check keep ids apart.
    const stuck = new BoardScene({ fill: (b) => b.fill(7) });
    stuck.loadData(structuredClone(DOC));
    const made = new Set<string>();
    for (let i = 0; i < 50; i += 1) {
      const item = stuck.add(stuck.build({ type: 'card' }));
      expect(made.has(item.id)).toBe(false);
      made.add(item.id);
    }
    expect(made.size).toBe(50);
    expect(s.build({}).id).toMatch(/^card-\d+-[0-9a-z]{12}$/);
  });

  it('skips an id that a loaded document already holds', () => {
    let round = 0;
    // First draw gives all zero bytes, later draws ones.
    const fill = (b: Uint8Array) => b.fill(round++ === 0 ? 0 : 1);
    const probe = new BoardScene({ fill: (b) => b.fill(0) });
    const first = probe.newId('card'); // card-N-000000000000
    const n = Number(first.split('-')[1]) + 1;
    const s = new BoardScene({ fill });
    s.loadData({ cards: [{ id: `card-${n}-000000000000` }] });
    const id = s.newId('card');
    expect(id).not.toBe(`card-${n}-000000000000`);
    expect(id).toBe(`card-${n + 1}-111111111111`);
  });
});
