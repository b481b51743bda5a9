// The editor's save trigger and autosave: the one scheduler of vault saves,
// fed with the session's document revision and the title, and the short
// notice when a save has nothing to store.
import { useCallback, useEffect, useImperativeHandle, useReducer, useRef, useState } from 'react';
import type { MapEditorSession } from '../../map';
import { useThemeStore } from '../../shell';
import { SaveScheduler } from '../../vaultRoads';
import { SAVE_TIP } from '../toolbar';
import { SAVED_MESSAGE_MS } from '../page/messages';
import { editorDocument } from './editorDocument';
import type { MapEditorProps } from './mapEditorProps';
import type { EditingState } from '../canvas';

/** "After each change" waits this long after the last one. */
export const CHANGE_DELAY_MS = 1000;

export interface EditorSaveControl {
  /** The save button, Ctrl+S: saves what is unsaved, else says there is nothing to store. */
  saveNow: () => void;
  /** The document has changes since it was opened or last stored. */
  dirty: boolean;
  /** "All changes saved" after a save with nothing to store, for a moment. */
  notice: string | null;
}

export function useEditorSave(
  session: MapEditorSession,
  editing: () => EditingState | null,
  props: MapEditorProps,
  latest: { readonly current: MapEditorProps },
): EditorSaveControl {
  const autosaveMode = useThemeStore((s) => s.autosaveMode);
  const mode = props.save.autosaveBlocked ? 'never' : autosaveMode;
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const [scheduler] = useState(() => {
    const made = new SaveScheduler({
      revision: () => session.documentRevision,
      changeDelayMs: CHANGE_DELAY_MS,
      mode,
      // Called from events and timers only, never while rendering.
      save: () => {
        const now = latest.current;
        const document = editorDocument(session, now.externalNodeAttachments, editing());
        return now.save.onSave(document, now.title.text);
      },
      onState: redraw,
    });
    made.markOpened(props.save.initialIsStored !== false);
    return made;
  });
  useEffect(() => {
    scheduler.start();
    return () => scheduler.stop();
  }, [scheduler]);
  useEffect(() => scheduler.setMode(mode), [scheduler, mode]);

  // Every committed edit, undo and redo starts the wait again.
  useEffect(
    () =>
      session.subscribe((_, change) => {
        if (change.document) scheduler.changed();
      }),
    [session, scheduler],
  );
  const { text: title, changed: titleChanged } = props.title;
  useEffect(() => scheduler.setOtherPending(titleChanged), [scheduler, titleChanged]);
  useEffect(() => {
    scheduler.changed();
  }, [scheduler, title]);

  const pending = scheduler.unsaved;
  const onPendingChange = props.onPendingChange;
  useEffect(() => {
    onPendingChange?.(pending);
  }, [pending, onPendingChange]);

  const [notice, setNotice] = useState<string | null>(null);
  const noticeSeq = useRef(0);
  const flashNotice = useCallback((text: string) => {
    const seq = ++noticeSeq.current;
    setNotice(text);
    setTimeout(() => {
      if (noticeSeq.current === seq) setNotice(null);
    }, SAVED_MESSAGE_MS);
  }, []);

  const saveNow = useCallback(() => {
    // Storing the same content again would only push older versions out of the version limit.
    if (!scheduler.needsSave) flashNotice(SAVE_TIP.clean);
    else void scheduler.saveNow();
  }, [scheduler, flashNotice]);

  useImperativeHandle(
    props.handle,
    () => ({
      save: () => scheduler.saveNow(),
      storedDocument: () => editorDocument(session, latest.current.externalNodeAttachments, editing()),
    }),
    [scheduler, session, latest, editing],
  );

  return { saveNow, dirty: scheduler.changedSinceSave, notice };
}
