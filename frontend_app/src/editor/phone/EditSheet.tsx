// The phone's sheet for a node's text: the edit that the canvas starts (a
// double tap, F2, "Edit text", a new node) is typed here, since the phone
// draws no field on the node itself.
import { X } from 'lucide-react';
import { useEffect, useRef, type ReactElement } from 'react';
import { EDIT_FOCUS_MS, type EditingState } from '../canvas';
import './phone.css';
import { PHONE_LOCAL_TEXT as T } from './messages';

export interface EditSheetProps {
  editing: EditingState;
  onChange: (editing: EditingState) => void;
  onEnd: (how: 'commit' | 'cancel') => void;
}

export function EditSheet({ editing, onChange, onEnd }: EditSheetProps): ReactElement {
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const timer = setTimeout(() => {
      const el = field.current;
      if (!el) return;
      el.focus();
      const end = el.value.length;
      el.setSelectionRange(end, end);
    }, EDIT_FOCUS_MS);
    return () => clearTimeout(timer);
  }, [editing.nodeId]);

  return (
    <>
      <div className="mm-mobile-sheet-backdrop mm-mobile-edit-backdrop" onClick={() => onEnd('commit')} />
      <div className="mm-mobile-edit-sheet" role="dialog" aria-modal="true" aria-label={T.editSheetLabel}>
        <div className="mm-mobile-edit-sheet__head">
          <h2>{T.editSheetTitle}</h2>
          <button
            type="button"
            className="mm-mobile-edit-sheet__close"
            title={T.cancel}
            aria-label={T.cancel}
            onClick={() => onEnd('cancel')}
          >
            <X size={18} aria-hidden />
          </button>
        </div>
        <textarea
          ref={field}
          className="mm-mobile-edit-sheet__field"
          aria-label="Node text"
          placeholder={T.editPlaceholder}
          rows={4}
          value={editing.text}
          onChange={(e) => onChange({ nodeId: editing.nodeId, text: e.target.value })}
          onKeyDown={(e) => {
            // Keys typed here are text, never editor commands.
            e.stopPropagation();
            if (e.nativeEvent.isComposing) return;
            if (e.key === 'Enter' && !e.shiftKey) {
              e.preventDefault();
              onEnd('commit');
            } else if (e.key === 'Escape') {
              e.preventDefault();
              onEnd('cancel');
            }
          }}
        />
        <div className="mm-mobile-edit-sheet__foot">
          <button type="button" className="mm-mobile-edit-sheet__save" onClick={() => onEnd('commit')}>
            {T.save}
          </button>
          <button type="button" className="mm-mobile-edit-sheet__cancel" onClick={() => onEnd('cancel')}>
            {T.cancel}
          </button>
        </div>
      </div>
    </>
  );
}
