import { useCallback, useEffect } from 'react';
import { useLatest } from '../../shared';
import { isMacPlatform } from '../../shell';
import { runEditorAction, type EditorActionHandlers } from '../actions/editorKeyAction';
import { onEditorKeyDown, type EditorKeyState, type KeyTarget } from './handleEditorKey';
import { classifyKeyTarget, modalIsOpen, pageHasTextSelection } from './keyTarget';
import { showToast } from './toast';
import type { TypedKey } from './typeAhead';

/** What the editor tells the key listener at each key; the page fills in the rest. */
export type EditorKeySnapshot = Omit<EditorKeyState, 'isMac' | 'textSelected'>;

export interface EditorKeyOptions {
  isMac?: boolean;
  /** Sees every key first (on the map or the page body); true takes it from the usual handling. */
  intercept?: (key: TypedKey) => boolean;
}

/** Runs one key through the editor's handling; true when the editor acted on it. */
export type DispatchKey = (key: TypedKey, target?: KeyTarget) => { handled: boolean; preventDefault: boolean };

/**
 * Registers the editor's key-down listener on the window while mounted. The
 * listener reads the editor's state afresh at every key, so it always sees
 * the current document, selection and open panels. The answer runs a key
 * through the same handling, for keys that were held back and come later.
 */
export function useEditorKeys(
  getState: () => EditorKeySnapshot,
  handlers: EditorActionHandlers,
  options: EditorKeyOptions = {},
): DispatchKey {
  const latestRef = useLatest({
    getState,
    handlers,
    isMac: options.isMac ?? isMacPlatform,
    intercept: options.intercept,
  });

  const dispatch = useCallback<DispatchKey>(
    (key, target = 'map') => {
      const { getState: read, handlers: run, isMac: mac } = latestRef.current;
      const snapshot = read();
      const modal = modalIsOpen();
      const decision = onEditorKeyDown(
        { ...key, target },
        {
          ...snapshot,
          blocked: snapshot.blocked || modal,
          historyOpen: Boolean(snapshot.historyOpen) && !modal,
          isMac: mac,
          textSelected: pageHasTextSelection(),
        },
      );
      if (!decision.action) return { handled: false, preventDefault: decision.preventDefault };
      // A key whose operation this editor does not offer stays the browser's.
      if (!runEditorAction(run, decision.action)) return { handled: false, preventDefault: false };
      if (decision.toast) showToast(decision.toast);
      return { handled: true, preventDefault: decision.preventDefault };
    },
    [latestRef],
  );

  useEffect(() => {
    const listener = (event: KeyboardEvent) => {
      if (event.isComposing) return;
      const target = classifyKeyTarget(event.target);
      const key: TypedKey = {
        key: event.key,
        code: event.code,
        ctrlKey: event.ctrlKey,
        metaKey: event.metaKey,
        shiftKey: event.shiftKey,
        altKey: event.altKey,
      };
      if (target === 'map' && latestRef.current.intercept?.(key)) {
        event.preventDefault();
        return;
      }
      if (dispatch(key, target).preventDefault) event.preventDefault();
    };
    window.addEventListener('keydown', listener);
    return () => window.removeEventListener('keydown', listener);
  }, [dispatch, latestRef]);

  return dispatch;
}
