import { whenNoUnsavedWork } from './unsavedWork';

let pending = false;

/** Reloads the page now, or once no page holds unsaved edits. Asks at most once. */
export function reloadWhenSafe(reload: () => void = () => window.location.reload()): void {
  if (pending) return;
  pending = true;
  whenNoUnsavedWork(reload);
}
