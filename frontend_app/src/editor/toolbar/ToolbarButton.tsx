import type { ReactNode } from 'react';

export interface ToolbarButtonProps {
  /** The icon element, drawn with the class mm-tb-icon. */
  icon: ReactNode;
  label: string;
  title: string;
  onClick: () => void;
  disabled?: boolean;
  active?: boolean;
  danger?: boolean;
  accent?: boolean;
  /** Shown under the label when shortcut hints are on. */
  hint?: string;
  showLabel: boolean;
  showHint: boolean;
  tour?: string;
  badge?: ReactNode;
  className?: string;
  children?: ReactNode;
}

/** Keeps the focus where it was (usually the canvas), so the editor keys go on working after a click. */
export const keepFocus = (event: { preventDefault: () => void }) => event.preventDefault();

export function ToolbarButton({
  icon,
  label,
  title,
  onClick,
  disabled,
  active,
  danger,
  accent,
  hint,
  showLabel,
  showHint,
  tour,
  badge,
  className,
  children,
}: ToolbarButtonProps) {
  const classes = ['mm-btn', 'mm-tb-btn'];
  if (active) classes.push('is-active');
  if (danger) classes.push('mm-btn--danger');
  if (accent) classes.push('mm-btn--accent');
  if (showLabel) classes.push('mm-tb-btn--labelled');
  if (className) classes.push(className);
  return (
    <button
      type="button"
      className={classes.join(' ')}
      title={title}
      aria-label={showLabel ? undefined : label}
      aria-pressed={active === undefined ? undefined : active}
      data-label={label}
      data-tour={tour}
      disabled={disabled}
      onMouseDown={keepFocus}
      onClick={onClick}
    >
      {icon}
      {badge}
      {showLabel && <span className="mm-tb-label">{label}</span>}
      {showHint && hint && <span className="mm-tb-hint">{hint}</span>}
      {children}
    </button>
  );
}
