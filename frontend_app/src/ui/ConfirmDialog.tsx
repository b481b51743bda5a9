import { useEffect, useId, useRef, type KeyboardEvent, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import './ConfirmDialog.css';

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  busy?: boolean;
  danger?: boolean;
  /** The label above the title; "Permanent action" unless given. */
  pill?: string;
  onConfirm: () => void;
  onClose: () => void;
}

export const CONFIRM_DIALOG_TEXTS = {
  pill: 'Permanent action',
  confirm: 'Confirm',
  cancel: 'Cancel',
  working: 'Working...',
} as const;

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select, textarea, [tabindex]:not([tabindex="-1"])';

/**
 * The one confirmation before a permanent action. Modal: focus stays inside
 * while it is open and returns where it was when it closes; Escape and a
 * click on the backdrop ask the owner to close it.
 */
export function ConfirmDialog({
  open,
  title,
  message,
  confirmLabel = CONFIRM_DIALOG_TEXTS.confirm,
  cancelLabel = CONFIRM_DIALOG_TEXTS.cancel,
  busy = false,
  danger = false,
  pill = CONFIRM_DIALOG_TEXTS.pill,
  onConfirm,
  onClose,
}: ConfirmDialogProps) {
  const panel = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const messageId = useId();

  useEffect(() => {
    if (!open) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    // The harmless choice takes the focus, so a stray Enter keeps the data.
    cancel.current?.focus();
    return () => {
      if (before?.isConnected) before.focus();
    };
  }, [open]);

  if (!open) return null;

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.stopPropagation();
      event.preventDefault();
      onClose();
      return;
    }
    if (event.key !== 'Tab' || !panel.current) return;
    const items = [...panel.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
    if (items.length === 0) {
      event.preventDefault();
      panel.current.focus();
      return;
    }
    const first = items[0]!;
    const last = items[items.length - 1]!;
    const inside = panel.current.contains(document.activeElement);
    if (event.shiftKey && (document.activeElement === first || !inside)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (document.activeElement === last || !inside)) {
      event.preventDefault();
      first.focus();
    }
  };

  const onBackdrop = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };

  return createPortal(
    <div className="confirm-dialog" onMouseDown={onBackdrop} onKeyDown={onKeyDown}>
      <div
        ref={panel}
        className="confirm-dialog__panel"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={messageId}
        aria-busy={busy || undefined}
        tabIndex={-1}
        onMouseDown={(event) => event.stopPropagation()}
      >
        <div className="confirm-dialog__hero">
          <span className="confirm-dialog__pill">{pill}</span>
          <h2 id={titleId} className="confirm-dialog__title">
            {title}
          </h2>
          <p id={messageId} className="confirm-dialog__message">
            {message}
          </p>
        </div>
        <div className="confirm-dialog__actions">
          <button ref={cancel} type="button" className="confirm-dialog__cancel" onClick={onClose} disabled={busy}>
            {cancelLabel}
          </button>
          <button
            type="button"
            className={`confirm-dialog__confirm${danger ? ' confirm-dialog__confirm--danger' : ''}`}
            onClick={onConfirm}
            disabled={busy}
          >
            {busy ? CONFIRM_DIALOG_TEXTS.working : confirmLabel}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
