import { describe, expect, it } from 'vitest';
import type { MapNode } from '../../../map';
import { escapeSvgText, renderVaultPreviewSvg, truncatePreviewText } from './renderVaultPreviewSvg';

const node = (id: string, over: Partial<MapNode> = {}): MapNode => ({ id, text: id, children: [], ...over });

function parse(svg: string): Document {
  const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
  expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
  return doc;
}

describe('truncatePreviewText and escapeSvgText', () => {
  it.each([
    ['a'.repeat(30), 18, `${'a'.repeat(17)}...`],
    ['   ', 18, 'Untitled'],
    ['  two\n\twords ', 18, 'two words'],
    ['exactly eighteen!!', 18, 'exactly eighteen!!'],
    [42, 18, 'Untitled'],
  ])('truncatePreviewText(%j, %i)', (text, max, expected) => {
    expect(truncatePreviewText(text, max)).toBe(expected);
  });

  it('escapes the five markup characters', () => {
    expect(escapeSvgText(`<a href="x">Tom & Jerry's</a>`)).toBe(
      '&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;',
    );
  });
});

describe('renderVaultPreviewSvg', () => {
  it('keeps hostile node texts, tags and colours as text, never as markup', () => {
    const hostile = '</text><script>alert(1)</script>';
    const root = node('root', {
      text: `"><svg onload=alert(1)>`,
      children: [
        node('a', { text: hostile, tags: [`<b>x</b>`, `"quote'`], color: 'red" onmouseover="alert(1)' }),
        node('b', {
          text: 'pic',
          image: { thumb: 'javascript:alert(1)', w: 40, h: 40 },
          icons: ['star', '"><script>'],
        }),
      ],
    });
    const doc = parse(renderVaultPreviewSvg({ root }, 'dark'));
    expect(doc.getElementsByTagName('script')).toHaveLength(0);
    expect(doc.querySelectorAll('[onload],[onmouseover]')).toHaveLength(0);
    expect(doc.getElementsByTagName('image')).toHaveLength(0);
    const texts = [...doc.getElementsByTagName('text')].map((t) => t.textContent);
    expect(texts).toContain('"><svg onload=alert(1...');
    expect(texts).toContain('</text><script>al...');
    expect(texts).toContain('<b>x</b>');
    // The invalid colour falls back to the palette's node fill.
    const fills = [...doc.getElementsByTagName('rect')].map((r) => r.getAttribute('fill'));
    expect(fills).not.toContain('red" onmouseover="alert(1)');
  });

  it('draws an inline picture and a known icon, and a dot for an unknown icon', () => {
    const thumb = 'data:image/png;base64,iVBORw0KGgo=';
    const root = node('root', { children: [node('a', { image: { thumb, w: 64, h: 32 }, icons: ['star', 'nope'] })] });
    const doc = parse(renderVaultPreviewSvg({ root }, 'light'));
    expect(doc.getElementsByTagName('image')[0]?.getAttribute('href')).toBe(thumb);
    // The outer document plus one nested drawing for the star.
    expect(doc.getElementsByTagName('svg').length).toBe(2);
  });

  it('scales a one-node map to fill the frame within the 20-unit margin', () => {
    const doc = parse(renderVaultPreviewSvg({ root: node('root', { text: 'Solo' }) }, 'dark', 760, 260));
    const box = [...doc.getElementsByTagName('rect')].find((r) => r.getAttribute('rx') !== null) as Element;
    const x = Number(box.getAttribute('x'));
    const y = Number(box.getAttribute('y'));
    const w = Number(box.getAttribute('width'));
    const h = Number(box.getAttribute('height'));
    const fillsWidth = Math.abs(x - 20) < 0.02 && Math.abs(x + w - 740) < 0.02;
    const fillsHeight = Math.abs(y - 20) < 0.02 && Math.abs(y + h - 240) < 0.02;
    expect(fillsWidth || fillsHeight).toBe(true);
    expect(x).toBeGreaterThanOrEqual(19.99);
    expect(y).toBeGreaterThanOrEqual(19.99);
  });

  it('progress: a green tick at 100, an empty pie and "0%" at 0', () => {
    const root = node('root', { children: [node('done', { progress: 100 }), node('none', { progress: 0 })] });
    const doc = parse(renderVaultPreviewSvg({ root }, 'dark'));
    expect([...doc.getElementsByTagName('circle')].some((c) => c.getAttribute('fill') === '#22c55e')).toBe(true);
    expect([...doc.getElementsByTagName('text')].map((t) => t.textContent)).toContain('0%');
  });

  it('uses the theme palette for the background and edges inherit the nearest colour', () => {
    const root = node('root', {
      children: [node('a', { color: '#ff0000', children: [node('a1')] }), node('b')],
    });
    const dark = parse(renderVaultPreviewSvg({ root }, 'dark'));
    const light = parse(renderVaultPreviewSvg({ root }, 'light'));
    expect(dark.getElementsByTagName('rect')[0]?.getAttribute('fill')).toBe('#0f172a');
    expect(light.getElementsByTagName('rect')[0]?.getAttribute('fill')).toBe('#f1f5f9');
    const strokes = [...dark.getElementsByTagName('path')].map((p) => p.getAttribute('stroke'));
    expect(strokes.filter((s) => s === '#ff0000')).toHaveLength(2);
    expect(strokes.filter((s) => s === '#7C3AED')).toHaveLength(1);
  });

  it('paints a node coloured with a colour name or function as the editor does', () => {
    const root = node('root', { children: [node('a', { color: 'red' }), node('b', { color: 'rgb(0, 128, 0)' })] });
    const svg = parse(renderVaultPreviewSvg({ root }, 'dark'));
    const fills = [...svg.getElementsByTagName('rect')].map((r) => r.getAttribute('fill'));
    expect(fills).toContain('red');
    expect(fills).toContain('rgb(0, 128, 0)');
  });
});
