import { create } from 'zustand';

export const TOAST_MS = 1600;

interface ToastState {
  /** The one text shown, or null. */
  text: string | null;
  /** Bumped by every show, so a repeated text still restarts its animation. */
  serial: number;
}

export const useToastStore = create<ToastState>()(() => ({ text: null, serial: 0 }));

let hideTimer: ReturnType<typeof setTimeout> | null = null;

/**
 * Shows the editor's one-line notice. A newer toast replaces the one shown
 * and restarts the clock: there is never more than one pending hide.
 */
export function showToast(text: string, durationMs: number = TOAST_MS): void {
  if (hideTimer !== null) clearTimeout(hideTimer);
  useToastStore.setState((s) => ({ text, serial: s.serial + 1 }));
  hideTimer = setTimeout(() => {
    hideTimer = null;
    useToastStore.setState({ text: null });
  }, durationMs);
}

/** Drops the toast at once (the editor going away). */
export function clearToast(): void {
  if (hideTimer !== null) clearTimeout(hideTimer);
  hideTimer = null;
  useToastStore.setState({ text: null });
}

/** "Tab — Add child" shows as a key badge and a description; text without "—" is all badge. */
export function splitToast(text: string): { key: string; description: string | null } {
  const at = text.indexOf('—');
  if (at < 0) return { key: text.trim(), description: null };
  const rest = text.slice(at + 1);
  const next = rest.indexOf('—');
  return { key: text.slice(0, at).trim(), description: (next < 0 ? rest : rest.slice(0, next)).trim() };
}
