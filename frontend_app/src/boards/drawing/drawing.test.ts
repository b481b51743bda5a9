import { describe, expect, it } from 'vitest';
import { BoardScene } from '../BoardScene';
import { CHAR_WIDTH, fakeContext } from '../test/fakeContext';
import { fitText, wrapLines } from './primitives';
import { paintTexture, seededRandom } from './textures';
import { BOARD_TEXTURES } from '../boardDocument';

const measurer = { measureText: (t: string) => ({ width: t.length * CHAR_WIDTH }) };

describe('fitText', () => {
  it.each<[string, string, number, string]>([
    ['empty stays empty', '', 0, ''],
    ['a text that fits exactly stays', 'abcde', 30, 'abcde'],
    ['a longer text keeps the longest prefix that fits with the ellipsis', 'abcdefgh', 30, 'abcd…'],
    ['nothing fits but the ellipsis', 'abcdef', 6, '…'],
    ['not even the ellipsis fits', 'abcdef', 3, '…'],
  ])('%s', (_name, text, width, expected) => {
    expect(fitText(measurer, text, width)).toBe(expected);
  });
});

describe('wrapLines', () => {
  // 60 units wide: ten characters a line.
  it.each<[string, string, string[]]>([
    ['empty draws nothing', '   ', []],
    ['fills lines greedily at runs of white space', 'one two\n\tthree four', ['one two', 'three four']],
    ['a word wider than the line stands alone, whole', 'a extraordinarily b', ['a', 'extraordinarily', 'b']],
    [
      'six lines at most; the rest is dropped',
      'w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 w20',
      ['w1 w2 w3', 'w4 w5 w6', 'w7 w8 w9', 'w10 w11', 'w12 w13', 'w14 w15'],
    ],
  ])('%s', (_name, text, expected) => {
    expect(wrapLines(measurer, text, 60)).toEqual(expected);
  });

  it('shortens the last allowed line when words are left after it', () => {
    // Two words never share a line here, so each word is a line of its own.
    const oneWordLines = { measureText: (t: string) => ({ width: t.includes(' ') ? 999 : t.length * CHAR_WIDTH }) };
    expect(wrapLines(oneWordLines, 'a b c d e ghijklmnopqrst more', 60)).toEqual([
      'a',
      'b',
      'c',
      'd',
      'e',
      'ghijklmno…',
    ]);
    // the same long word as the very last one is drawn whole
    expect(wrapLines(oneWordLines, 'a b c d e ghijklmnopqrst', 60)).toEqual([
      'a',
      'b',
      'c',
      'd',
      'e',
      'ghijklmnopqrst',
    ]);
  });
});

describe('textures', () => {
  it('seededRandom steps before it answers and stays in [0, 1)', () => {
    const r = seededRandom(101);
    expect(r()).toBe(((1664525 * 101 + 1013904223) % 2 ** 32) / 2 ** 32);
    // the product overflows a double's exact range: checked with BigInt
    const big = Number((1664525n * BigInt((1664525 * 101 + 1013904223) % 2 ** 32) + 1013904223n) % 2n ** 32n);
    expect(r()).toBe(big / 2 ** 32);
    for (let i = 0; i < 1000; i += 1) {
      const v = r();
      expect(v >= 0 && v < 1).toBe(true);
    }
  });

  it.each(BOARD_TEXTURES.map((t) => t.id))('%s paints the same tile every time', (id) => {
    const a = fakeContext();
    const b = fakeContext();
    expect(paintTexture(a.ctx, id)).toBe(true);
    paintTexture(b.ctx, id);
    expect(a.calls.length).toBeGreaterThan(10);
    expect(a.calls).toEqual(b.calls);
  });

  it('an unknown id has no tile', () => {
    const a = fakeContext();
    expect(paintTexture(a.ctx, 'marble')).toBe(false);
    expect(a.calls).toEqual([]);
  });
});

describe('item drawing', () => {
  function drawn(doc: unknown, select?: string) {
    const s = new BoardScene();
    s.loadData(doc);
    if (select) s.getNode(select)!.selected = true;
    const f = fakeContext();
    s.draw(f.ctx, 1);
    return f;
  }

  it.each<[string, unknown, string[]]>([
    ['a picture with an empty label shows the fallback', { cards: [{ id: 'i', type: 'image' }] }, ['📷', 'Evidence']],
    [
      'a PDF shows its placeholder, badge and fallback label',
      { cards: [{ id: 'p', type: 'pdf' }] },
      ['📄', 'PDF', 'Document'],
    ],
    [
      'a PDF with pages counts them on its badge',
      { cards: [{ id: 'p', type: 'pdf', pageCount: 12, label: 'Lease' }] },
      ['📄', 'PDF 12p', 'Lease'],
    ],
    [
      'a card shows its title shortened to the header and its body',
      { cards: [{ id: 'c', title: 'A very long heading that does not fit the card', body: 'seen at noon' }] },
      ['A very long heading that does not …', 'seen at noon'],
    ],
    [
      'a string label is drawn at its middle',
      {
        cards: [{ id: 'a' }, { id: 'b', x: 400 }],
        connections: [{ id: 's', sourceId: 'a', targetId: 'b', label: 'met' }],
      },
      ['Untitled', 'Untitled', 'met'],
    ],
  ])('%s', (_name, doc, texts) => {
    expect(drawn(doc).texts()).toEqual(texts);
  });

  it('shadows scale with the board, and are left out once too small to see; a string’s glow stays the same on screen', () => {
    const s = new BoardScene();
    s.loadData({ cards: [{ id: 'a' }, { id: 'b', x: 400 }], connections: [{ id: 's', sourceId: 'a', targetId: 'b' }] });
    // zoom 0.5 at pixel ratio 2: the transform scales by 1
    const blurs = (zoom: number, ratio: number) => {
      const f = fakeContext(zoom * ratio);
      s.draw(f.ctx, zoom);
      return f.calls.filter((c) => c.name === 'set:shadowBlur').map((c) => c.args[0]);
    };
    // card body 14, pin 5, pin highlight none, twice, then the string glow 10/zoom
    expect(blurs(1, 1)).toEqual([14, 5, 0, 14, 5, 0, 10, 0]);
    expect(blurs(0.5, 1)).toEqual([7, 2.5, 0, 7, 2.5, 0, 10, 0]);
    expect(blurs(0.5, 2)).toEqual([14, 5, 0, 14, 5, 0, 20, 0]);
    // Zoomed out so far that a blur would be under 2 pixels: no shadow (the pin's goes first);
    // a string keeps its glow down to a quarter, then is drawn without it; the pin's
    // highlight, under half a pixel in radius, is left out.
    expect(blurs(0.3, 1)).toEqual([4.2, 0, 0, 4.2, 0, 0, 10, 0]);
    expect(blurs(0.1, 1)).toEqual([0, 0, 0, 0, 0]);
  });

  it('leaves out item text too small to read, but keeps string labels', () => {
    const doc = {
      cards: [
        { id: 'a', body: 'x' },
        { id: 'b', x: 400 },
        { id: 'i', type: 'image', x: 800 },
      ],
      connections: [{ id: 's', sourceId: 'a', targetId: 'b', label: 'met' }],
    };
    const s = new BoardScene();
    s.loadData(doc);
    const at = (scale: number) => {
      const f = fakeContext(scale);
      s.draw(f.ctx, scale);
      return f.texts();
    };
    expect(at(0.4)).toEqual(['Untitled', 'x', 'Untitled', '📷', 'Evidence', 'met']);
    expect(at(0.3)).toEqual(['📷', 'met']);
  });

  it('a selected card gets the blue outline; an unknown colour fills as default', () => {
    const f = drawn({ cards: [{ id: 'c', color: 'teal' }] }, 'c');
    const fills = f.calls.filter((c) => c.name === 'fill').map((c) => c.fillStyle);
    expect(fills[0]).toBe('#f5f0e8');
    expect(f.calls.some((c) => c.name === 'stroke' && c.strokeStyle === '#60a5fa')).toBe(true);
    const plain = drawn({ cards: [{ id: 'c' }] });
    expect(plain.calls.some((c) => c.name === 'stroke' && c.strokeStyle === '#60a5fa')).toBe(false);
  });
});
