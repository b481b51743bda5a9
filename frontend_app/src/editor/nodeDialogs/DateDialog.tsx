import { CalendarDays } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useResetWhen } from '../../shared';
import { DATE_TEXT } from './messages';
import { DialogHeader, ModalFrame } from './ModalFrame';
import { datesToSave } from './nodeDetails';

export interface DateDialogProps {
  open: boolean;
  startDate: string | null;
  endDate: string | null;
  onSave: (start: string | null, end: string | null) => void;
  onClose: () => void;
}

const FOCUS_AFTER_OPEN_MS = 50;

/** The node's start and end, as date-and-time fields; no rule ties the end to the start. */
export function DateDialog({ open, startDate, endDate, onSave, onClose }: DateDialogProps) {
  const [start, setStart] = useState(() => (open ? (startDate ?? '') : ''));
  const [end, setEnd] = useState(() => (open ? (endDate ?? '') : ''));
  const startField = useRef<HTMLInputElement>(null);

  // The fields show the node's dates each time the dialog opens (or the node's dates change while open).
  useResetWhen(open ? `${startDate ?? ''}\n${endDate ?? ''}` : null, () => {
    if (!open) return;
    setStart(startDate ?? '');
    setEnd(endDate ?? '');
  });
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => startField.current?.focus(), FOCUS_AFTER_OPEN_MS);
    return () => clearTimeout(timer);
  }, [open]);

  if (!open) return null;
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    }
  };
  return (
    <ModalFrame className="mm-date-dialog" label={DATE_TEXT.title} onClose={onClose}>
      <DialogHeader
        icon={<CalendarDays size={16} aria-hidden />}
        title={DATE_TEXT.title}
        closeLabel={DATE_TEXT.close}
        onClose={onClose}
      />
      <div className="mm-node-dialog__body">
        <label className="mm-node-dialog__field">
          <span>{DATE_TEXT.start}</span>
          <input
            ref={startField}
            type="datetime-local"
            value={start}
            onChange={(e) => setStart(e.target.value)}
            onKeyDown={onKeyDown}
          />
        </label>
        <label className="mm-node-dialog__field">
          <span>{DATE_TEXT.end}</span>
          <input type="datetime-local" value={end} onChange={(e) => setEnd(e.target.value)} onKeyDown={onKeyDown} />
        </label>
      </div>
      <div className="mm-node-dialog__footer">
        <button
          type="button"
          className="mm-dlg-btn mm-dlg-btn--primary"
          onClick={() => {
            const dates = datesToSave(start, end);
            onSave(dates.start, dates.end);
            onClose();
          }}
        >
          {DATE_TEXT.save}
        </button>
        <button type="button" className="mm-dlg-btn" onClick={onClose}>
          {DATE_TEXT.cancel}
        </button>
        <button
          type="button"
          className="mm-dlg-btn mm-dlg-btn--danger mm-node-dialog__end"
          onClick={() => {
            onSave(null, null);
            onClose();
          }}
        >
          {DATE_TEXT.clear}
        </button>
      </div>
    </ModalFrame>
  );
}
