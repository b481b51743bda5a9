import { Smile, X } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useResetWhen } from '../../shared';
import { ICON_NAMES } from '../../map';
import { iconLabel, pickerIcons } from './iconLists';
import { PICKER_TEXT, PICKER_TOAST, TRAY_TEXT } from './messages';
import { NodeIcon } from './NodeIcon';
import { iconGridStep } from './pickerKeys';
import { useOutsidePress, usePopupPlace } from './popupPlace';

export interface IconPickerProps {
  open: boolean;
  current: readonly string[];
  /** An icon name, or null for "Remove all icons". */
  onChoose: (icon: string | null) => void;
  onClose: () => void;
  showToast: (text: string) => void;
  anchor?: () => HTMLElement | null;
  /** The phone's bottom sheet: across the width, and a tap outside does not close it. */
  sheet?: boolean;
}

const WIDTH = 280;
const FOCUS_FIELD_AFTER_OPEN_MS = 100;
const HIDE_TIP_MS = 120;

interface Tip {
  text: string;
  x: number;
  y: number;
}

/** The searchable grid of registry icons under the toolbar's "Icons" button; it stays open while choosing. */
export function IconPicker({ open, current, onChoose, onClose, showToast, anchor, sheet = false }: IconPickerProps) {
  const [query, setQuery] = useState('');
  const [focused, setFocused] = useState<number | null>(null);
  const [tip, setTip] = useState<Tip | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const cells = useRef(new Map<number, HTMLButtonElement>());
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const place = usePopupPlace(open && !sheet, anchor, WIDTH);
  useOutsidePress(
    open && !sheet,
    () => [root.current, anchor?.(), document.querySelector('.mm-overflow-menu')],
    onClose,
  );

  // Each opening starts with an empty query.
  useResetWhen(open, () => {
    if (!open) return;
    setQuery('');
    setFocused(null);
    setTip(null);
  });
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => field.current?.focus(), FOCUS_FIELD_AFTER_OPEN_MS);
    return () => clearTimeout(timer);
  }, [open]);
  useEffect(
    () => () => {
      if (hideTimer.current) clearTimeout(hideTimer.current);
    },
    [],
  );

  if (!open) return null;

  const kept = pickerIcons(query);
  const labels = [TRAY_TEXT.removeAllIcons, ...kept.map(iconLabel)];
  const last = kept.length;
  const has = new Set(current);

  const showTip = (el: HTMLElement, text: string) => {
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = null;
    const box = el.getBoundingClientRect();
    const frame = root.current?.getBoundingClientRect();
    setTip({ text, x: box.left + box.width / 2 - (frame?.left ?? 0), y: box.top - (frame?.top ?? 0) - 4 });
  };
  const hideTip = () => {
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => setTip(null), HIDE_TIP_MS);
  };
  const focusCell = (index: number) => {
    setFocused(index);
    const el = cells.current.get(index);
    el?.focus();
    if (el) showTip(el, labels[index] ?? '');
  };
  const choose = (index: number) => onChoose(index === 0 ? null : (kept[index - 1] ?? null));

  const onFieldKey = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' || (e.key === 'Tab' && !e.shiftKey)) {
      e.preventDefault();
      e.stopPropagation();
      showToast(PICKER_TOAST.enterGrid);
      focusCell(0);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      showToast(PICKER_TOAST.close);
      onClose();
    }
  };
  const onGridKey = (e: KeyboardEvent) => {
    const step = iconGridStep(focused ?? 0, e.key, last);
    if (!step) return;
    e.preventDefault();
    e.stopPropagation();
    if (step.toast) showToast(step.toast);
    if (step.kind === 'close') onClose();
    else if (step.kind === 'choose') choose(focused ?? 0);
    else focusCell(step.cell);
  };

  const cell = (index: number, name: string | null) => {
    const on = name === null ? current.length === 0 : has.has(name);
    const label = labels[index] ?? '';
    return (
      <button
        key={name ?? '__clear'}
        ref={(el) => {
          if (el) cells.current.set(index, el);
          else cells.current.delete(index);
        }}
        type="button"
        className={`mm-icon-cell${on ? ' is-active' : ''}${name === null ? ' mm-icon-cell--clear' : ''}`}
        aria-label={label}
        aria-pressed={on}
        tabIndex={index === (focused ?? -1) ? 0 : -1}
        onFocus={(e) => {
          setFocused(index);
          showTip(e.currentTarget, label);
        }}
        onBlur={hideTip}
        onMouseEnter={(e) => showTip(e.currentTarget, label)}
        onMouseLeave={hideTip}
        onClick={() => choose(index)}
      >
        {name === null ? <X size={16} aria-hidden /> : <NodeIcon name={name} size={18} />}
      </button>
    );
  };

  const picker = (
    <div
      ref={root}
      className={`mm-icon-picker${sheet ? ' mm-icon-picker--sheet' : ''}`}
      role="dialog"
      aria-label={PICKER_TEXT.iconPicker}
      style={sheet ? undefined : { ...place, width: WIDTH }}
    >
      <div className="mm-picker-header">
        <Smile size={14} aria-hidden />
        <span className="mm-picker-title">
          {PICKER_TEXT.chooseIcons}
          {current.length > 0 && <span className="mm-picker-count"> {PICKER_TEXT.selectedCount(current.length)}</span>}
        </span>
        <button type="button" className="mm-picker-close" aria-label={PICKER_TEXT.closeIconPicker} onClick={onClose}>
          <X size={14} aria-hidden />
        </button>
      </div>
      <input
        ref={field}
        className="mm-icon-search"
        type="search"
        value={query}
        placeholder={PICKER_TEXT.iconSearchPlaceholder(ICON_NAMES.length)}
        aria-label={TRAY_TEXT.searchIcons}
        onChange={(e) => {
          setQuery(e.target.value);
          setFocused(null);
        }}
        onKeyDown={onFieldKey}
      />
      <div className="mm-icon-grid" role="group" aria-label={PICKER_TEXT.iconGrid} onKeyDown={onGridKey}>
        {cell(0, null)}
        {kept.map((name, i) => cell(i + 1, name))}
      </div>
      {kept.length === 0 && <div className="mm-icon-empty">{TRAY_TEXT.noIconsMatch(query)}</div>}
      {tip && (
        <span className="mm-icon-tooltip" style={{ left: tip.x, top: tip.y }} role="tooltip">
          {tip.text}
        </span>
      )}
    </div>
  );
  return sheet ? <div className="mm-mobile-icon-layer">{picker}</div> : picker;
}
