import { describe, expect, it } from 'vitest';
import { newBoardDocument } from './boardDocument';
import { BOARD_DOCUMENT_NOT_OBJECT, normalizeBoardDocument } from './normalizeBoardDocument';

describe('normalizeBoardDocument', () => {
  it.each<[string, unknown, unknown]>([
    ['no arrays: an empty board', { version: 'board' }, { version: 'board', cards: [], connections: [] }],
    [
      'arrays of the wrong type count as empty',
      { cards: 'x', connections: 7 },
      { version: 'board', cards: [], connections: [] },
    ],
    [
      'a card without keys takes the defaults',
      { cards: [{ id: 'a' }] },
      {
        version: 'board',
        cards: [{ type: 'card', id: 'a', x: 0, y: 0, title: 'Untitled', body: '', color: 'default' }],
        connections: [],
      },
    ],
    [
      'an unknown type is a text card; mistyped numbers and texts take defaults',
      { cards: [{ id: 'a', type: 'sticky', x: 'left', y: Number.NaN, title: 3, body: 'b', color: 'teal' }] },
      {
        version: 'board',
        cards: [{ type: 'card', id: 'a', x: 0, y: 0, title: 'Untitled', body: 'b', color: 'teal' }],
        connections: [],
      },
    ],
    [
      'a picture takes its default size; unknown keys are dropped',
      { cards: [{ id: 'i', type: 'image', x: 1.25, y: -3.5, extra: true }] },
      {
        version: 'board',
        cards: [{ type: 'image', id: 'i', x: 1.25, y: -3.5, src: '', label: '', width: 200, height: 180 }],
        connections: [],
      },
    ],
    [
      'a PDF leaves out an empty thumbnail and keeps one that is there',
      {
        cards: [
          { id: 'p', type: 'pdf', thumbnailSrc: '' },
          { id: 'q', type: 'pdf', thumbnailSrc: 'data:image/jpeg;base64,AA', pageCount: 12, width: 300, height: 90 },
        ],
      },
      {
        version: 'board',
        cards: [
          { type: 'pdf', id: 'p', x: 0, y: 0, src: '', label: '', width: 200, height: 180, pageCount: 0 },
          {
            type: 'pdf',
            id: 'q',
            x: 0,
            y: 0,
            src: '',
            thumbnailSrc: 'data:image/jpeg;base64,AA',
            label: '',
            width: 300,
            height: 90,
            pageCount: 12,
          },
        ],
        connections: [],
      },
    ],
    [
      'a string without keys takes the defaults; entries that are not objects are dropped',
      { cards: [null, 4], connections: [{ id: 'c1' }, 'junk'] },
      { version: 'board', cards: [], connections: [{ id: 'c1', sourceId: '', targetId: '', color: 'red', label: '' }] },
    ],
    [
      'a view is kept with its zoom inside the limits; a broken view is dropped',
      { view: { panX: 10, panY: -4, zoom: 40 } },
      { version: 'board', cards: [], connections: [], view: { panX: 10, panY: -4, zoom: 6 } },
    ],
    [
      'a view with a missing number is dropped',
      { view: { panX: 1, zoom: 1 } },
      { version: 'board', cards: [], connections: [] },
    ],
    [
      'a texture and a hex colour background are kept',
      { background: { type: 'texture', id: 'cork' } },
      { version: 'board', cards: [], connections: [], background: { type: 'texture', id: 'cork' } },
    ],
    [
      'a colour that is not six-digit hex means the grid',
      { background: { type: 'color', color: 'url(x)' } },
      { version: 'board', cards: [], connections: [] },
    ],
  ])('%s', (_name, raw, expected) => {
    expect(normalizeBoardDocument(raw)).toEqual(expected);
  });

  it('keeps read ids and gives an entry without one an id no other entry has', () => {
    const doc = normalizeBoardDocument({ cards: [{ id: 'card-1-x' }, { type: 'image' }, {}], connections: [{}] });
    const ids = [...doc.cards.map((c) => c.id), ...doc.connections.map((c) => c.id)];
    expect(ids[0]).toBe('card-1-x');
    expect(ids[1]).toMatch(/^img-\d+-[0-9a-z]{12}$/);
    expect(ids[2]).toMatch(/^card-\d+-[0-9a-z]{12}$/);
    expect(ids[3]).toMatch(/^c-\d+-[0-9a-z]{12}$/);
    expect(new Set(ids).size).toBe(4);
  });

  it.each([null, 'board', [], 3])('refuses %j with a clear error', (raw) => {
    expect(() => normalizeBoardDocument(raw)).toThrow(BOARD_DOCUMENT_NOT_OBJECT);
  });

  it('reads a new board as it was made, keys in written order', () => {
    const doc = normalizeBoardDocument(newBoardDocument('Case 7'));
    expect(doc).toEqual({
      version: 'board',
      cards: [
        {
          type: 'card',
          id: 'root-card',
          x: 0,
          y: -40,
          title: 'Case 7',
          body: 'Start adding evidence…',
          color: 'default',
        },
      ],
      connections: [],
    });
    expect(Object.keys(doc.cards[0]!)).toEqual(['type', 'id', 'x', 'y', 'title', 'body', 'color']);
    expect(newBoardDocument('x')).not.toHaveProperty('view');
    expect(newBoardDocument('x')).not.toHaveProperty('background');
  });
});
