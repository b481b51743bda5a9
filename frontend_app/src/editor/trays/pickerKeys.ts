// Keyboard moves of the two pickers' grids, as pure steps so the key rules
// can be checked without a page.
import { colourFamilies } from './colours';
import { PICKER_TOAST } from './messages';

/** A colour picker cell: row -1 is "Default", rows 0 to 4 the families, columns 0 to 4 the shades. */
export interface ColourCell {
  row: number;
  col: number;
}

export const DEFAULT_CELL: ColourCell = Object.freeze({ row: -1, col: 0 });

export type PickerStep =
  | { kind: 'move'; cell: number; toast: string }
  | { kind: 'choose'; toast: string | null }
  | { kind: 'close'; toast: string };

export type ColourStep =
  | { kind: 'move'; cell: ColourCell; toast: string }
  | { kind: 'choose'; toast: string }
  | { kind: 'close'; toast: string };

const COLS = 5;
const LAST_ROW = colourFamilies.length - 1;

const nextRow = (row: number) => (row === -1 ? 0 : row === LAST_ROW ? -1 : row + 1);
const prevRow = (row: number) => (row === -1 ? LAST_ROW : row === 0 ? -1 : row - 1);

/** What a key does in the colour picker at a cell; null for a key the picker leaves alone. */
export function colourPickerStep(at: ColourCell, key: string, shift: boolean): ColourStep | null {
  const move = (cell: ColourCell, toast: string): ColourStep => ({ kind: 'move', cell, toast });
  switch (key) {
    case 'ArrowRight':
      return move(at.row === -1 ? { row: 0, col: 0 } : { row: at.row, col: (at.col + 1) % COLS }, PICKER_TOAST.right);
    case 'ArrowLeft':
      return move(at.row === -1 ? at : { row: at.row, col: (at.col + COLS - 1) % COLS }, PICKER_TOAST.left);
    case 'ArrowDown':
      return move({ row: nextRow(at.row), col: at.col }, PICKER_TOAST.down);
    case 'ArrowUp':
      return move({ row: prevRow(at.row), col: at.col }, PICKER_TOAST.up);
    case 'Tab':
      if (shift) {
        const row = at.row === -1 || at.row === 0 ? LAST_ROW : at.row - 1;
        return move({ row, col: at.col }, PICKER_TOAST.prevFamily);
      }
      return move({ row: nextRow(at.row), col: at.col }, PICKER_TOAST.nextFamily);
    case 'Enter':
    case ' ': {
      const family = colourFamilies[at.row];
      return { kind: 'choose', toast: family ? PICKER_TOAST.chooseFamily(family.label) : PICKER_TOAST.chooseDefault };
    }
    case 'Escape':
      return { kind: 'close', toast: PICKER_TOAST.close };
    default:
      return null;
  }
}

/** The colour a cell chooses: null for "Default". */
export function colourAt(cell: ColourCell): string | null {
  return colourFamilies[cell.row]?.shades[cell.col] ?? null;
}

const ICON_COLS = 8;

/** What a key does in the icon grid over the cells 0 to `last`; null for a key the grid leaves alone. */
export function iconGridStep(at: number, key: string, last: number): PickerStep | null {
  const move = (cell: number, toast: string): PickerStep => ({ kind: 'move', cell, toast });
  switch (key) {
    case 'ArrowRight':
      return move(at >= last ? 0 : at + 1, PICKER_TOAST.right);
    case 'ArrowLeft':
      return move(at <= 0 ? last : at - 1, PICKER_TOAST.left);
    case 'ArrowDown':
      return move(at + ICON_COLS <= last ? at + ICON_COLS : at, PICKER_TOAST.down);
    case 'ArrowUp':
      return move(at - ICON_COLS >= 0 ? at - ICON_COLS : at, PICKER_TOAST.up);
    case 'Home':
      return move(0, PICKER_TOAST.first);
    case 'End':
      return move(last, PICKER_TOAST.last);
    case 'Enter':
    case ' ':
      return { kind: 'choose', toast: null };
    case 'Escape':
      return { kind: 'close', toast: PICKER_TOAST.close };
    default:
      return null;
  }
}
