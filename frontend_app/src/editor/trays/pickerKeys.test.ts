import { describe, expect, it } from 'vitest';
import { colourAt, colourPickerStep, iconGridStep, type ColourCell } from './pickerKeys';

const D: ColourCell = { row: -1, col: 0 };

describe('colour picker keys', () => {
  it.each([
    [D, 'ArrowRight', false, { row: 0, col: 0 }, '→ — Move right'],
    [D, 'ArrowLeft', false, D, '← — Move left'],
    [D, 'ArrowUp', false, { row: 4, col: 0 }, '↑ — Move up'],
    [D, 'ArrowDown', false, { row: 0, col: 0 }, '↓ — Move down'],
    [{ row: 2, col: 4 }, 'ArrowRight', false, { row: 2, col: 0 }, '→ — Move right'],
    [{ row: 2, col: 0 }, 'ArrowLeft', false, { row: 2, col: 4 }, '← — Move left'],
    [{ row: 4, col: 3 }, 'ArrowDown', false, { row: -1, col: 3 }, '↓ — Move down'],
    [{ row: 0, col: 3 }, 'ArrowUp', false, { row: -1, col: 3 }, '↑ — Move up'],
    [{ row: 4, col: 2 }, 'Tab', false, { row: -1, col: 2 }, 'Tab — Next family'],
    [{ row: 1, col: 2 }, 'Tab', false, { row: 2, col: 2 }, 'Tab — Next family'],
    [D, 'Tab', true, { row: 4, col: 0 }, '⇧Tab — Prev family'],
    [{ row: 0, col: 1 }, 'Tab', true, { row: 4, col: 1 }, '⇧Tab — Prev family'],
    [{ row: 3, col: 1 }, 'Tab', true, { row: 2, col: 1 }, '⇧Tab — Prev family'],
  ])('from %j, %s (shift %s) moves to %j', (at, key, shift, cell, toast) => {
    expect(colourPickerStep(at, key, shift)).toEqual({ kind: 'move', cell, toast });
  });

  it.each([
    [D, 'Enter', { kind: 'choose', toast: 'Enter — Default' }, null],
    [{ row: 2, col: 2 }, ' ', { kind: 'choose', toast: 'Enter — Blue' }, '#2563eb'],
    [{ row: 4, col: 4 }, 'Enter', { kind: 'choose', toast: 'Enter — Teal' }, '#2dd4bf'],
    [D, 'Escape', { kind: 'close', toast: 'Esc — Close' }, null],
  ])('at %j, %j gives %j', (at, key, step, colour) => {
    expect(colourPickerStep(at, key, false)).toEqual(step);
    expect(colourAt(at)).toBe(colour);
  });

  it('leaves other keys alone', () => {
    expect(colourPickerStep(D, 'a', false)).toBeNull();
  });
});

describe('icon grid keys (21 cells)', () => {
  const LAST = 20;
  it.each([
    [0, 'ArrowRight', 1, '→ — Move right'],
    [20, 'ArrowRight', 0, '→ — Move right'],
    [0, 'ArrowLeft', 20, '← — Move left'],
    [3, 'ArrowDown', 11, '↓ — Move down'],
    [15, 'ArrowDown', 15, '↓ — Move down'],
    [12, 'ArrowDown', 20, '↓ — Move down'],
    [9, 'ArrowUp', 1, '↑ — Move up'],
    [5, 'ArrowUp', 5, '↑ — Move up'],
    [8, 'ArrowUp', 0, '↑ — Move up'],
    [13, 'Home', 0, 'Home — First'],
    [2, 'End', 20, 'End — Last'],
  ])('from %i, %s goes to %i', (at, key, cell, toast) => {
    expect(iconGridStep(at, key, LAST)).toEqual({ kind: 'move', cell, toast });
  });

  it('presses with Enter and Space, closes with Escape', () => {
    expect(iconGridStep(4, 'Enter', LAST)).toEqual({ kind: 'choose', toast: null });
    expect(iconGridStep(4, ' ', LAST)).toEqual({ kind: 'choose', toast: null });
    expect(iconGridStep(4, 'Escape', LAST)).toEqual({ kind: 'close', toast: 'Esc — Close' });
    expect(iconGridStep(4, 'x', LAST)).toBeNull();
  });
});
