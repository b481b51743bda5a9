import { useEffect, useRef, type KeyboardEvent } from 'react';
import { X } from 'lucide-react';
import { LOBBY_TEXTS } from './messages';

export interface CreatePanelProps {
  heading: string;
  placeholder: string;
  createLabel: string;
  name: string;
  busy: boolean;
  error: string | null;
  /** The map panel heads its error box; the board panel shows the message alone. */
  errorHeading?: string;
  onName: (name: string) => void;
  onCreate: () => void;
  onCancel: () => void;
}

export function CreatePanel(props: CreatePanelProps) {
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  const blocked = props.busy || props.name.trim() === '';
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && !blocked) {
      event.preventDefault();
      props.onCreate();
    } else if (event.key === 'Escape') props.onCancel();
  };
  return (
    <section className="cbn-create-panel" aria-label={props.heading}>
      <div className="cbn-create-panel__head">
        <h2>{props.heading}</h2>
        <button type="button" className="cbn-icon-btn" aria-label={LOBBY_TEXTS.cancel} onClick={props.onCancel}>
          <X size={16} />
        </button>
      </div>
      <div className="cbn-create-panel__row">
        <input
          ref={field}
          className="cbn-input"
          placeholder={props.placeholder}
          value={props.name}
          onChange={(e) => props.onName(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="cbn-btn cbn-btn--primary" disabled={blocked} onClick={props.onCreate}>
          {props.busy ? LOBBY_TEXTS.creating : props.createLabel}
        </button>
        <button type="button" className="cbn-btn cbn-btn--ghost" onClick={props.onCancel}>
          {LOBBY_TEXTS.cancel}
        </button>
      </div>
      {props.error !== null ? (
        <div className="cbn-alert cbn-alert--danger" role="alert">
          {props.errorHeading ? <strong>{props.errorHeading}</strong> : null}
          <span>{props.error}</span>
        </div>
      ) : null}
    </section>
  );
}
