// The editor's save trigger and autosave: the one scheduler of vault saves,
// fed with the session's document revision and the title; a save of the map
// the vault already holds writes nothing, and the short notice says so.
import { useCallback, useEffect, useImperativeHandle, useReducer, useRef, useState } from 'react';
import type { MapDocument, MapEditorSession } from '../../map';
import { useThemeStore } from '../../shell';
import { sameContent, SaveScheduler } from '../../vault/roads';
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

/** The map's own content; the view stored with it (pan, zoom, selection) is no change to save. */
function sameMap(a: MapDocument, b: MapDocument): boolean {
  return a.version === b.version && sameContent(a.image_sizes, b.image_sizes) && sameContent(a.root, b.root);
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
  const [{ scheduler, lastSave }] = useState(() => {
    const stored = props.save.initialIsStored !== false;
    // The map the vault holds as of the opening or the last stored save;
    // null when that is not known to be this map (an older version loaded,
    // content that could not be read).
    let held =
      stored && !props.save.autosaveBlocked ? editorDocument(session, props.externalNodeAttachments, null) : null;
    const last = { skipped: false };
    const made = new SaveScheduler({
      revision: () => session.documentRevision,
      changeDelayMs: CHANGE_DELAY_MS,
      mode,
      // Called from events and timers only, never while rendering.
      save: async () => {
        const now = latest.current;
        const document = editorDocument(session, now.externalNodeAttachments, editing());
        // An edit taken back, or a node added and dropped unnamed: nothing new to store.
        last.skipped = !now.title.changed && held !== null && sameMap(document, held);
        if (last.skipped) return true;
        const ok = await now.save.onSave(document, now.title.text);
        if (ok) held = document;
        return ok;
      },
      onState: redraw,
    });
    made.markOpened(stored);
    return { scheduler: made, lastSave: last };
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
    else
      void scheduler.saveNow().then((stored) => {
        if (stored && lastSave.skipped) flashNotice(SAVE_TIP.clean);
      });
  }, [scheduler, lastSave, flashNotice]);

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
