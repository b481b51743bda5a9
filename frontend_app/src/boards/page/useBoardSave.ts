// When the board page writes: the one scheduler of vault saves, with the
// board's own wait after a change (two seconds), the user's autosave
// setting, and Ctrl or Cmd + S anywhere on the page. A save of the board the
// vault already holds writes nothing.
import { useCallback, useEffect, useReducer, useState } from 'react';
import { useLatest } from '../../shared';
import { useThemeStore } from '../../shell';
import { sameContent, SaveScheduler } from '../../vault/roads';
import type { BoardDocument } from '../boardDocument';
import { SAVE_DELAY_MS } from './messages';

export interface BoardSave {
  /** The view's report after every change: the newest document, saved by the autosave rule. */
  change: (document: BoardDocument) => void;
  /** The Save button: after a change the usual wait runs again; in the other modes it saves at once. */
  request: (document: BoardDocument) => void;
  saveNow: () => Promise<boolean>;
  /**
   * The board as opened or a version loaded: nothing unsaved. `stored` is
   * false for a board the vault does not hold as it is (an older version,
   * or the current version's own key material): saved on request only.
   */
  opened: (document: BoardDocument, stored: boolean) => void;
  /** The document a save would write, or null with nothing to save. */
  pendingDocument: () => BoardDocument | null;
  /** Changes since the board was opened or last stored. */
  unsaved: boolean;
  /** A save would write something (the Save button is on). */
  needsSave: boolean;
  saving: boolean;
  /** Leaving now would lose changes: autosave is off, or the last save failed. */
  leavingLoses: boolean;
}

/** The newest document and its revision, which grows with every change. */
class BoardWork {
  document: BoardDocument | null = null;
  revision = 0;
  /**
   * The board the vault holds as of the opening or the last stored save;
   * null when that is not this board (an older version loaded). A press on
   * a card that leaves it in place is reported as a change, and storing it
   * would only add an identical version.
   */
  held: BoardDocument | null = null;

  change(document: BoardDocument): void {
    this.document = document;
    this.revision += 1;
  }

  open(document: BoardDocument, stored: boolean): void {
    this.change(document);
    this.held = stored ? document : null;
  }
}

/** `write` stores a document, throwing when it could not; `failed` shows why. */
export function useBoardSave(
  write: (document: BoardDocument) => Promise<void>,
  failed: (error: unknown) => void,
): BoardSave {
  const mode = useThemeStore((s) => s.autosaveMode);
  const road = useLatest({ write, failed });
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const [board] = useState(() => {
    const work = new BoardWork();
    const scheduler = new SaveScheduler({
      revision: () => work.revision,
      changeDelayMs: SAVE_DELAY_MS,
      mode,
      // Called from events and timers only, never while rendering.
      save: async () => {
        const document = work.document;
        if (!document || (work.held && sameContent(document, work.held))) return true;
        try {
          await road.current.write(document);
          work.held = document;
          return true;
        } catch (error) {
          road.current.failed(error);
          return false;
        }
      },
      onState: redraw,
    });
    return { work, scheduler };
  });
  const { work, scheduler } = board;

  useEffect(() => {
    scheduler.start();
    // A change whose save was still due is stored after the page has gone.
    return () => scheduler.leave();
  }, [scheduler]);
  useEffect(() => scheduler.setMode(mode), [scheduler, mode]);

  // Ctrl or Cmd + S saves at once, anywhere on the page.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 's') {
        e.preventDefault();
        void scheduler.saveNow();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [scheduler]);

  // Stable, so the page's effects that use them run once per cause.
  const change = useCallback(
    (document: BoardDocument) => {
      work.change(document);
      scheduler.changed();
    },
    [work, scheduler],
  );
  const request = useCallback(
    (document: BoardDocument) => {
      change(document);
      if (mode !== 'change') void scheduler.saveNow();
    },
    [change, mode, scheduler],
  );
  const saveNow = useCallback(() => scheduler.saveNow(), [scheduler]);
  const opened = useCallback(
    (document: BoardDocument, stored: boolean) => {
      work.open(document, stored);
      scheduler.markOpened(stored);
    },
    [work, scheduler],
  );
  const pendingDocument = useCallback(() => (scheduler.needsSave ? work.document : null), [work, scheduler]);
  return {
    change,
    request,
    saveNow,
    opened,
    pendingDocument,
    unsaved: scheduler.unsaved,
    needsSave: scheduler.needsSave,
    saving: scheduler.saving,
    leavingLoses: scheduler.unsaved && (mode === 'never' || scheduler.failures > 0),
  };
}
