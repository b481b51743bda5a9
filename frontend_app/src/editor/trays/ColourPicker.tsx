import { Palette, X } from 'lucide-react';
import { useEffect, useRef, useState, type FocusEvent, type KeyboardEvent, type MouseEvent } from 'react';
import { useResetWhen } from '../../shared';
import { colourFamilies } from './colours';
import { PICKER_TEXT } from './messages';
import { colourAt, colourPickerStep, DEFAULT_CELL, type ColourCell } from './pickerKeys';
import { useOutsidePress, usePopupPlace } from './popupPlace';

export interface ColourPickerProps {
  open: boolean;
  current: string | null;
  onChoose: (colour: string | null) => void;
  onClose: () => void;
  showToast: (text: string) => void;
  /** The toolbar button it opens under; it toggles the picker, so a press on it is not outside. */
  anchor?: () => HTMLElement | null;
}

const WIDTH = 280;
const FOCUS_AFTER_OPEN_MS = 60;

interface Tip {
  text: string;
  x: number;
  y: number;
}

const cellKey = (c: ColourCell) => `${c.row}:${c.col}`;

/** Where a cell's label shows: centred 4 px above it, in the picker's own frame. */
function tipAt(el: HTMLElement, text: string): Tip {
  const box = el.getBoundingClientRect();
  const frame = el.closest('.mm-color-picker-v2')?.getBoundingClientRect();
  return { text, x: box.left + box.width / 2 - (frame?.left ?? 0), y: box.top - (frame?.top ?? 0) - 4 };
}

/** The keyboard-driven colour grid under the toolbar's "Colour" button. */
export function ColourPicker({ open, current, onChoose, onClose, showToast, anchor }: ColourPickerProps) {
  const [at, setAt] = useState<ColourCell>(DEFAULT_CELL);
  const [tip, setTip] = useState<Tip | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const place = usePopupPlace(open, anchor, WIDTH);
  useOutsidePress(open, () => [root.current, anchor?.(), document.querySelector('.mm-overflow-menu')], onClose);
  const focusCell = (cell: ColourCell) =>
    root.current?.querySelector<HTMLElement>(`[data-cell="${cellKey(cell)}"]`)?.focus();

  // Each opening starts on the default cell.
  useResetWhen(open, () => {
    if (!open) return;
    setAt(DEFAULT_CELL);
    setTip(null);
  });
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(
      () => root.current?.querySelector<HTMLElement>(`[data-cell="${cellKey(DEFAULT_CELL)}"]`)?.focus(),
      FOCUS_AFTER_OPEN_MS,
    );
    return () => clearTimeout(timer);
  }, [open]);

  if (!open) return null;

  const onKeyDown = (e: KeyboardEvent) => {
    const step = colourPickerStep(at, e.key, e.shiftKey);
    if (!step) return;
    e.preventDefault();
    e.stopPropagation();
    showToast(step.toast);
    if (step.kind === 'close') onClose();
    else if (step.kind === 'choose') onChoose(colourAt(at));
    else {
      setAt(step.cell);
      focusCell(step.cell);
    }
  };

  const cellProps = (cell: ColourCell, tipText: string) => ({
    'data-cell': cellKey(cell),
    tabIndex: cellKey(cell) === cellKey(at) ? 0 : -1,
    onFocus: (e: FocusEvent<HTMLButtonElement>) => {
      setAt(cell);
      setTip(tipAt(e.currentTarget, tipText));
    },
    onBlur: () => setTip(null),
    onMouseEnter: (e: MouseEvent<HTMLButtonElement>) => setTip(tipAt(e.currentTarget, tipText)),
    onMouseLeave: () => setTip(null),
    onClick: () => onChoose(colourAt(cell)),
  });

  return (
    <div
      ref={root}
      className="mm-color-picker-v2"
      role="dialog"
      aria-label={PICKER_TEXT.colourPicker}
      style={{ ...place, width: WIDTH }}
      onKeyDown={onKeyDown}
    >
      <div className="mm-picker-header">
        <Palette size={14} aria-hidden />
        <span className="mm-picker-title">{PICKER_TEXT.chooseColour}</span>
        <button
          type="button"
          className="mm-picker-close"
          aria-label={PICKER_TEXT.closeColourPicker}
          tabIndex={-1}
          onClick={onClose}
        >
          <X size={14} aria-hidden />
        </button>
      </div>
      <div className="mm-cp-grid" role="group" aria-label={PICKER_TEXT.colourGrid}>
        <button
          type="button"
          className={`mm-cp-default${current === null ? ' is-active' : ''}`}
          aria-label={PICKER_TEXT.defaultClear}
          aria-pressed={current === null}
          {...cellProps(DEFAULT_CELL, PICKER_TEXT.defaultClear)}
        >
          <X size={12} aria-hidden /> {PICKER_TEXT.defaultLabel}
        </button>
        {colourFamilies.map((family, row) => (
          <div className="mm-cp-row" key={family.label}>
            <span className="mm-cp-family">{family.label}</span>
            {family.shades.map((colour, col) => (
              <button
                key={colour}
                type="button"
                className={`mm-cp-shade${colour === current ? ' is-active' : ''}`}
                style={{ background: colour }}
                aria-label={PICKER_TEXT.shadeLabel(family.label, colour)}
                aria-pressed={colour === current}
                {...cellProps({ row, col }, colour)}
              />
            ))}
          </div>
        ))}
      </div>
      {tip && (
        <span className="mm-cp-tooltip" style={{ left: tip.x, top: tip.y }} role="tooltip">
          {tip.text}
        </span>
      )}
    </div>
  );
}
