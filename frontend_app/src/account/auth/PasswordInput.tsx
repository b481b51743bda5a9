import { Eye, EyeOff } from 'lucide-react';
import { useId, useState, type InputHTMLAttributes } from 'react';
import { PASSWORD_INPUT_MESSAGES } from './messages';
import './auth.css';

export type PasswordInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'type'> & { className?: string };

/** A password field with a show/hide toggle inside its right end; starts hidden. */
export function PasswordInput({ className, id, ...rest }: PasswordInputProps) {
  const generatedId = useId();
  const inputId = id ?? generatedId;
  const [shown, setShown] = useState(false);
  const label = shown ? PASSWORD_INPUT_MESSAGES.hide : PASSWORD_INPUT_MESSAGES.show;
  return (
    <div className="cbn-password">
      <input
        {...rest}
        id={inputId}
        type={shown ? 'text' : 'password'}
        className={className ?? 'cbn-field cbn-password__input'}
      />
      <button
        type="button"
        className="cbn-password__toggle"
        aria-label={label}
        title={label}
        aria-pressed={shown}
        aria-controls={inputId}
        onClick={() => setShown((value) => !value)}
      >
        {shown ? <EyeOff size={16} aria-hidden="true" /> : <Eye size={16} aria-hidden="true" />}
      </button>
    </div>
  );
}
