import { useEffect, useRef } from 'react';
import { isMacPlatform } from '../../shell';
import { runEditorAction, type EditorActionHandlers } from './editorKeyAction';
import { onEditorKeyDown, type EditorKeyState } from './handleEditorKey';
import { classifyKeyTarget, modalIsOpen, pageHasTextSelection } from './keyTarget';
import { showToast } from './toast';

/** What the editor tells the key listener at each key; the page fills in the rest. */
export type EditorKeySnapshot = Omit<EditorKeyState, 'isMac' | 'textSelected'>;

/**
 * Registers the editor's key-down listener on the window while mounted. The
 * listener reads the editor's state afresh at every key, so it always sees
 * the current document, selection and open panels.
 */
export function useEditorKeys(
  getState: () => EditorKeySnapshot,
  handlers: EditorActionHandlers,
  isMac: boolean = isMacPlatform,
): void {
  const latest = useRef({ getState, handlers, isMac });
  latest.current = { getState, handlers, isMac };

  useEffect(() => {
    const listener = (event: KeyboardEvent) => {
      if (event.isComposing) return;
      const { getState: read, handlers: run, isMac: mac } = latest.current;
      const snapshot = read();
      const decision = onEditorKeyDown(
        {
          key: event.key,
          code: event.code,
          ctrlKey: event.ctrlKey,
          metaKey: event.metaKey,
          shiftKey: event.shiftKey,
          altKey: event.altKey,
          target: classifyKeyTarget(event.target),
        },
        {
          ...snapshot,
          blocked: snapshot.blocked || modalIsOpen(),
          isMac: mac,
          textSelected: pageHasTextSelection(),
        },
      );
      if (!decision.action) return;
      // A key whose operation this editor does not offer stays the browser's.
      if (!runEditorAction(run, decision.action)) return;
      if (decision.preventDefault) event.preventDefault();
      if (decision.toast) showToast(decision.toast);
    };
    window.addEventListener('keydown', listener);
    return () => window.removeEventListener('keydown', listener);
  }, []);
}
