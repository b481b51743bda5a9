import type { ReactNode } from 'react';

export interface ModalFrameProps {
  className: string;
  label: string;
  onClose: () => void;
  children: ReactNode;
}

/**
 * A centred modal dialog over a dim overlay; a click on the overlay closes
 * it without saving. Being modal, it keeps the map's keys away while open.
 */
export function ModalFrame({ className, label, onClose, children }: ModalFrameProps) {
  return (
    <>
      <div className="mm-overlay" onMouseDown={onClose} aria-hidden />
      <div className={`mm-node-dialog ${className}`} role="dialog" aria-modal="true" aria-label={label}>
        {children}
      </div>
    </>
  );
}

export function DialogHeader({
  icon,
  title,
  closeLabel,
  onClose,
}: {
  icon: ReactNode;
  title: string;
  closeLabel: string;
  onClose: () => void;
}) {
  return (
    <div className="mm-node-dialog__header">
      {icon}
      <span className="mm-node-dialog__title">{title}</span>
      <button
        type="button"
        className="mm-node-dialog__close"
        aria-label={closeLabel}
        title={closeLabel}
        onClick={onClose}
      >
        ×
      </button>
    </div>
  );
}
