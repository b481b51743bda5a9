import { Tag } from 'lucide-react';
import { useEffect, useRef, type MouseEvent } from 'react';
import type { PanelPosition } from '../../shell';
import { dragFloatingPanel } from '../keyboard/dragFloatingPanel';
import { useOutsidePress } from '../trays/popupPlace';
import { LabelEditor, type LabelEditorProps } from './LabelEditor';
import { LABELS_TEXT } from './messages';

export interface LabelsDialogProps extends Omit<LabelEditorProps, 'onEscape' | 'fieldRef'> {
  open: boolean;
  /** The viewport is a phone's: a bottom sheet, no switch, no dragging. */
  phone: boolean;
  /** The node's first display line, or null. */
  line: string | null;
  pinned: boolean;
  onPinnedChange: (pinned: boolean) => void;
  position: PanelPosition | null;
  onPositionChange: (position: PanelPosition) => void;
  /** The editor area the card is dragged inside. */
  area: () => HTMLElement | null;
  /** Elements that flip the dialog (the toolbar's button): a press on them is not outside. */
  toggles: () => Array<Element | null>;
  onClose: () => void;
}

const DEFAULT_RIGHT = 12;
const DEFAULT_TOP = 60;

/** 12 px from the right and 60 px from the top, but never over a toolbar that takes two rows. */
function defaultPlace(area: HTMLElement | null): { right: number; top: number } {
  const canvasTop = area?.querySelector<HTMLElement>('.mm-canvas-area')?.offsetTop ?? 0;
  return { right: DEFAULT_RIGHT, top: Math.max(DEFAULT_TOP, canvasTop + DEFAULT_RIGHT) };
}

/** Presses on these inside the title row are theirs, not the start of a drag. */
const NOT_A_HANDLE = 'button, label, input, [role="switch"]';

/** The selected node's labels: a floating card on desktop, a bottom sheet on a phone. */
export function LabelsDialog(props: LabelsDialogProps) {
  const { open, phone, line, pinned, onPinnedChange, position, onPositionChange, area, toggles, onClose } = props;
  const card = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  useOutsidePress(open && !phone && !pinned, () => [card.current, ...toggles()], onClose);
  useEffect(() => {
    if (open) field.current?.focus();
  }, [open]);
  if (!open) return null;

  const close = () => {
    onPinnedChange(false);
    onClose();
  };
  const startDrag = (e: MouseEvent) => {
    if (phone || e.button !== 0) return;
    if (e.target instanceof Element && e.target.closest(NOT_A_HANDLE)) return;
    const panel = card.current;
    const within = area();
    if (panel && within) dragFloatingPanel(e, panel, within, onPositionChange);
  };
  const place = phone ? undefined : position ? { left: position.x, top: position.y } : defaultPlace(area());
  const dialog = (
    <div
      ref={card}
      className={`mm-tag-dialog${phone ? ' mm-tag-dialog--mobile' : ''}`}
      role="dialog"
      aria-label={LABELS_TEXT.title(line ?? LABELS_TEXT.fallbackTitle)}
      style={place}
    >
      {phone && <div className="mm-sheet-handle" aria-hidden />}
      <div className="mm-tag-dialog__title" onMouseDown={startDrag}>
        <Tag size={14} aria-hidden />
        <span className="mm-tag-dialog__name">{LABELS_TEXT.title(line ?? LABELS_TEXT.fallbackTitle)}</span>
        {!phone && (
          <button
            type="button"
            role="switch"
            aria-checked={pinned}
            className="mm-tag-pin"
            title={pinned ? LABELS_TEXT.pinnedTip : LABELS_TEXT.unpinnedTip}
            onClick={() => onPinnedChange(!pinned)}
          >
            <span className="mm-switch" aria-checked={pinned} aria-hidden />
            <span>{LABELS_TEXT.pin}</span>
          </button>
        )}
        <button
          type="button"
          className="mm-node-dialog__close"
          aria-label={LABELS_TEXT.close}
          title={LABELS_TEXT.close}
          onClick={close}
        >
          ×
        </button>
      </div>
      <LabelEditor {...props} fieldRef={field} onEscape={onClose} />
    </div>
  );
  if (!phone) return dialog;
  return (
    <>
      <div className="mm-overlay mm-overlay--tag-sheet" onClick={onClose} aria-hidden />
      {dialog}
    </>
  );
}
