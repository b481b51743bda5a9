import { describe, expect, it } from 'vitest';
import { applyCanvasColor, CANVAS_VARIABLES, canvasPalette, darkenHex } from './colours';

describe('darkenHex', () => {
  it.each([
    ['#6366f1', '#4a4dd8'],
    ['6366f1', '#4a4dd8'],
    ['#7c3aed', '#6321d4'],
    ['#101820', '#000007'],
    ['#000000', '#000000'],
    ['#ffffff', '#e6e6e6'],
  ])('%s -> %s', (input, expected) => {
    expect(darkenHex(input)).toBe(expected);
  });
});

describe('canvasPalette', () => {
  it('derives the dark example from #0f172a', () => {
    expect(canvasPalette('#0f172a')).toMatchObject({
      '--mm-canvas-bg': '#0f172a',
      '--mm-node-fill': '#252c3d',
      '--mm-node-text': '#e2e3e5',
      '--mm-statusbar-bg': '#0b1120',
    });
  });

  it('derives the light example from #f1f5f9', () => {
    expect(canvasPalette('#f1f5f9')).toMatchObject({
      '--mm-node-fill': '#fafbfd',
      '--mm-node-text': '#1d1d1e',
      '--mm-statusbar-bg': '#f5f8fb',
    });
  });

  it('yields all 19 variables in order', () => {
    expect(Object.keys(canvasPalette('#123456')!)).toEqual([...CANVAS_VARIABLES]);
    expect(CANVAS_VARIABLES).toHaveLength(19);
  });

  it.each([
    ['#abc', '#aabbcc'],
    ['  #ABCDEF ', '#abcdef'],
    ['abcdef', '#abcdef'],
  ])('reads %j as %s', (input, base) => {
    expect(canvasPalette(input)?.['--mm-canvas-bg']).toBe(base);
  });

  it.each(['blue', '', '#12345', '#1234567', '##123456', '#ggg'])('gives nothing for %j', (input) => {
    expect(canvasPalette(input)).toBeNull();
  });

  // Just either side of the 0.42 luminance line: the text flips from light to dark ink.
  it.each([
    ['#adadad', 'dark', '#f5f5f5'],
    ['#aeaeae', 'light', '#151515'],
  ])('%s counts as %s', (input, _kind, nodeText) => {
    expect(canvasPalette(input)?.['--mm-node-text']).toBe(nodeText);
  });
});

describe('applyCanvasColor', () => {
  it('sets the 19 variables and removes them all for an unusable colour', () => {
    const element = document.createElement('div');
    element.style.setProperty('color', 'red');
    applyCanvasColor(element, '#0f172a');
    expect(element.style.getPropertyValue('--mm-node-fill')).toBe('#252c3d');
    expect(CANVAS_VARIABLES.filter((name) => element.style.getPropertyValue(name) !== '')).toHaveLength(19);
    for (const gone of ['blue', '', null]) {
      applyCanvasColor(element, '#0f172a');
      applyCanvasColor(element, gone);
      expect(CANVAS_VARIABLES.some((name) => element.style.getPropertyValue(name) !== '')).toBe(false);
    }
    expect(element.style.getPropertyValue('color')).toBe('red');
  });
});
