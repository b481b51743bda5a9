import './keyboard.css';
import { useEffect } from 'react';
import { clearToast, splitToast, useToastStore } from './toast';

/** The editor's toast, centred above the bottom edge of the canvas. */
export function ShortcutToast() {
  const text = useToastStore((s) => s.text);
  const serial = useToastStore((s) => s.serial);
  // The toast belongs to the editor: it goes when the editor goes.
  useEffect(() => clearToast, []);
  if (text === null) return null;
  const { key, description } = splitToast(text);
  return (
    <div className="mm-shortcut-toast" role="status" aria-live="polite" key={serial}>
      <span className="mm-shortcut-toast-key">{key}</span>
      {description !== null && description !== '' && <span className="mm-shortcut-toast-desc">{description}</span>}
    </div>
  );
}
