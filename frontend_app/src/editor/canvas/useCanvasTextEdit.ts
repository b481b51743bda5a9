// Editing a node's text in place from the canvas: starting and ending the
// edit (once, whichever of commit, cancel or blur comes first) and giving
// the field the focus shortly after it appears.
import { useCallback, useEffect, useRef, type MutableRefObject, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import { EDIT_FOCUS_MS } from './constants';
import type { MapCanvasProps } from './MapCanvas';
import { beginEditing, cancelTextEdit, commitTextEdit } from './textEdit';

export interface CanvasTextEditDeps {
  propsRef: MutableRefObject<MapCanvasProps>;
  textareaRef: RefObject<HTMLTextAreaElement | null>;
  /** The phone edits in its sheet: no field to focus here. */
  phone: boolean;
  /** The node being edited, if any. */
  editingId: string | null;
}

export function useCanvasTextEdit({ propsRef, textareaRef, phone, editingId }: CanvasTextEditDeps) {
  const editEnded = useRef(false);

  const beginTextEdit = useCallback(
    (nodeId: string) => {
      const p = propsRef.current;
      const editing = beginEditing(p.tree, nodeId);
      if (!editing) return;
      editEnded.current = false;
      p.onEditingChange(editing);
    },
    [propsRef],
  );

  const endTextEdit = useCallback(
    (how: 'commit' | 'cancel', text?: string) => {
      const p = propsRef.current;
      const editing = p.editing && text !== undefined ? { ...p.editing, text } : p.editing;
      if (!editing || editEnded.current) return;
      editEnded.current = true;
      p.onEditingChange(null);
      const outcome = how === 'commit' ? commitTextEdit(p.tree, editing) : cancelTextEdit(p.tree, editing);
      if (outcome) p.onCommit(outcome);
    },
    [propsRef],
  );

  useEffect(() => {
    if (!editingId) return;
    editEnded.current = false;
    if (phone) {
      propsRef.current.onEditFieldFocus?.();
      return;
    }
    const timer = setTimeout(() => {
      // Keys typed before now go into the field first, drawn at once, so the
      // field takes the focus holding them and the next key lands after them
      // (on a slow machine a key could otherwise arrive before the redraw and
      // replace them).
      flushSync(() => propsRef.current.onEditFieldFocus?.());
      const field = textareaRef.current;
      if (field) {
        field.focus();
        const end = field.value.length;
        field.setSelectionRange(end, end);
      }
    }, EDIT_FOCUS_MS);
    return () => clearTimeout(timer);
  }, [editingId, phone, propsRef, textareaRef]);

  return { beginTextEdit, endTextEdit };
}
