import type { KeyTarget } from './handleEditorKey';

// Elements whose keys belong to themselves: Enter presses a button, Space
// ticks a switch, arrows move inside a select, Tab moves the focus on.
const CONTROL_SELECTOR = [
  'button',
  'a[href]',
  'select',
  'summary',
  'iframe',
  '[role="button"]',
  '[role="link"]',
  '[role="menuitem"]',
  '[role="tab"]',
  '[role="switch"]',
  '[role="checkbox"]',
  '[role="radio"]',
  '[role="option"]',
  '[role="slider"]',
  '[role="textbox"]',
  '[role="combobox"]',
  '[role="listbox"]',
  '[role="spinbutton"]',
].join(', ');

/** The panel of notes is where the note editor lives; it is not a modal for the map's purposes. */
const NOTES_PANEL = '.mm-notes-modal';

/** Where a key event lands, for the editor's key listener. */
export function classifyKeyTarget(target: EventTarget | null): KeyTarget {
  if (!target || typeof Element === 'undefined' || !(target instanceof Element)) return 'map';
  const tag = target.tagName;
  if (tag === 'INPUT' || tag === 'TEXTAREA') return 'textField';
  if (target instanceof HTMLElement && target.isContentEditable) {
    return target.closest(NOTES_PANEL) ? 'noteEditor' : 'control';
  }
  if (target === target.ownerDocument.body || target === target.ownerDocument.documentElement) return 'map';
  if (target.closest(CONTROL_SELECTOR)) return 'control';
  return 'map';
}

/** A modal dialog (a confirmation, the vault dialog) or the version panel is on the page. */
export function modalIsOpen(doc: Document = document): boolean {
  return (
    doc.querySelector(`[role="dialog"][aria-modal="true"]:not(${NOTES_PANEL}), .mm-version-panel--overlay`) !== null
  );
}

/** The page holds a text selection that is not blank (a note's hover card, say). */
export function pageHasTextSelection(win: Window = window): boolean {
  const text = win.getSelection?.()?.toString() ?? '';
  return text.trim() !== '';
}
