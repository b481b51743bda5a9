// The in-place text field of the editor: which node is being edited, and the
// keys typed from an add until the new node's field has the focus, which go
// into that field in order while what follows goes back to the editor.
import { useCallback, useRef, useState, type RefObject } from 'react';
import type { MapEditorSession } from '../../map';
import type { EditingState, MapCanvasHandle } from '../canvas';
import { TypeAhead, typeIntoField, type DispatchKey, type TypedKey } from '../keyboard';
import { editorDocument } from './editorDocument';
import type { MapEditorProps } from './mapEditorProps';

export interface TextEditing {
  editing: EditingState | null;
  /** The field open now, for events and timers. */
  current: () => EditingState | null;
  setEditing: (next: EditingState | null) => void;
  /** The canvas's report: an edit that ends before its field took the focus lets the held keys go on. */
  onEditingChange: (next: EditingState | null) => void;
  /** The field took the focus: the held keys go into it. */
  releaseTyping: () => void;
  /** For the key handlers: keys are held from an add until its edit starts. */
  typing: { hold(): void; editStarted(): void };
  /** Sees every key first; true while keys are held. */
  intercept: (key: TypedKey) => boolean;
}

export function useTextEditing(
  session: MapEditorSession,
  canvas: RefObject<MapCanvasHandle | null>,
  dispatch: RefObject<DispatchKey | null>,
  latest: { readonly current: MapEditorProps },
): TextEditing {
  const [editing, setEditingState] = useState<EditingState | null>(null);
  const editingRef = useRef<EditingState | null>(null);
  const [typeAhead] = useState(() => new TypeAhead());

  const setEditing = useCallback(
    (next: EditingState | null) => {
      const begins = next !== null && next.nodeId !== editingRef.current?.nodeId;
      editingRef.current = next;
      setEditingState(next);
      latest.current.onEditingChange?.(next);
      // The add reached the listeners before its edit began: tell them of the document without the unnamed node.
      if (begins) latest.current.onTreeChange?.(editorDocument(session, latest.current.externalNodeAttachments, next));
    },
    [session, latest],
  );

  const releaseTyping = useCallback(() => {
    if (!typeAhead.holding) return;
    const keys = typeAhead.release();
    let rest = keys;
    const current = editingRef.current;
    if (current && keys.length > 0) {
      const typed = typeIntoField(current.text, keys);
      rest = typed.rest;
      if (typed.end) canvas.current?.endTextEdit(typed.end, typed.text);
      else setEditing({ nodeId: current.nodeId, text: typed.text });
    }
    for (const key of rest) {
      if (typeAhead.take(key)) continue;
      dispatch.current?.(key);
    }
  }, [typeAhead, setEditing, canvas, dispatch]);

  const onEditingChange = useCallback(
    (next: EditingState | null) => {
      setEditing(next);
      if (!next) releaseTyping();
    },
    [setEditing, releaseTyping],
  );

  const current = useCallback(() => editingRef.current, []);
  const typing = {
    hold: () => typeAhead.hold(),
    // No edit started (the node is gone): the held keys are the editor's again.
    editStarted: () => {
      if (!editingRef.current) releaseTyping();
    },
  };
  const intercept = useCallback((key: TypedKey) => typeAhead.take(key), [typeAhead]);
  return { editing, current, setEditing, onEditingChange, releaseTyping, typing, intercept };
}
