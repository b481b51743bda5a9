// The key tests of the editor key handler's main rows. Each action lists
// the rows that run it; the handler tries the actions in table order, so
// rows of different actions must not overlap (they test exact keys and
// modifiers instead of relying on their order).
import type { ActionState } from './placement';

/** One key press as the rows see it. */
export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/** The editor's state as a key row sees it. */
export interface KeyContext extends ActionState {
  isMac: boolean;
  focusMode: boolean;
  /** The page holds a non-blank text selection. */
  textSelected: boolean;
}

export interface KeyRow {
  test: (e: KeyPress, c: KeyContext) => boolean;
  /** The acknowledgement toast; null for none. */
  toast: string | null | ((c: KeyContext) => string);
}

export const row = (test: KeyRow['test'], toast: KeyRow['toast'] = null): KeyRow => Object.freeze({ test, toast });

/** Control or Command. */
export const mod = (e: KeyPress) => e.ctrlKey || e.metaKey;
/** Neither Control nor Command (Shift and Alt may be held). */
export const plain = (e: KeyPress) => !mod(e);
/** Undo, redo, reset-all and search answer Control, and on a Mac Command too. */
export const ctrlLike = (e: KeyPress, c: KeyContext) => e.ctrlKey || (c.isMac && e.metaKey);
/** The platform's copy modifier: Command on a Mac, Control elsewhere. */
export const copyMod = (e: KeyPress, c: KeyContext) => (c.isMac ? e.metaKey : e.ctrlKey);
/** A character key in lower case; named keys as they stand. */
export const lower = (e: KeyPress) => (e.key.length === 1 ? e.key.toLowerCase() : e.key);

/** A named key ("F2", "Home") with any modifiers. */
export const named = (key: string, toast: KeyRow['toast'] = null) => row((e) => e.key === key, toast);
/** A letter without Control and Command, either case. */
export const letter = (ch: string, toast: KeyRow['toast'] = null) => row((e) => plain(e) && lower(e) === ch, toast);
