import { useState, type KeyboardEvent, type RefObject } from 'react';
import { LABELS_TEXT } from './messages';
import type { LibraryLabel } from './nodeDetails';

export interface LabelEditorProps {
  /** The node's labels, in its order. */
  tags: readonly string[];
  library: readonly LibraryLabel[];
  /** The colour new labels get (kept by the editor while it is open). */
  newColour: string;
  onNewColour: (colour: string) => void;
  /** The typed text: joins the library when new, and the node. */
  onAdd: (text: string) => void;
  onRemoveTag: (name: string) => void;
  onApply: (name: string) => void;
  onLibraryColour: (name: string, colour: string) => void;
  onLibraryRemove: (name: string) => void;
  /** Escape in the field. */
  onEscape: () => void;
  fieldRef?: RefObject<HTMLInputElement | null>;
}

/**
 * The label editor of the labels dialog and of the phone's labels view: the
 * node's chips, the new-label row and the user's library.
 */
export function LabelEditor(props: LabelEditorProps) {
  const {
    tags,
    library,
    newColour,
    onNewColour,
    onAdd,
    onRemoveTag,
    onApply,
    onLibraryColour,
    onLibraryRemove,
    onEscape,
    fieldRef,
  } = props;
  const [text, setText] = useState('');
  const colourOf = new Map(library.map((l) => [l.name, l.color]));
  const blank = text.trim() === '';
  const add = () => {
    if (blank) return;
    onAdd(text);
    setText('');
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      add();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      onEscape();
    }
  };
  return (
    <div className="mm-label-editor">
      <div className="mm-tag-chips">
        {tags.length === 0 && <span className="mm-tag-none">{LABELS_TEXT.none}</span>}
        {tags.map((name) => (
          <span
            key={name}
            className="mm-tag-chip"
            style={{ background: colourOf.get(name) ?? 'var(--accent)' }}
            data-in-library={colourOf.has(name)}
          >
            {name}
            <button
              type="button"
              className="mm-tag-chip__remove"
              aria-label={`Remove ${name}`}
              onClick={() => onRemoveTag(name)}
            >
              {LABELS_TEXT.removeChip}
            </button>
          </span>
        ))}
      </div>
      <div className="mm-tag-new">
        <input
          ref={fieldRef}
          className="mm-tag-input"
          type="text"
          value={text}
          placeholder={LABELS_TEXT.placeholder}
          aria-label={LABELS_TEXT.placeholder}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <input
          className="mm-tag-colour"
          type="color"
          value={newColour}
          title={LABELS_TEXT.colourTip}
          aria-label={LABELS_TEXT.colourTip}
          onChange={(e) => onNewColour(e.target.value)}
        />
        <button type="button" className="mm-dlg-btn mm-dlg-btn--primary" disabled={blank} onClick={add}>
          {LABELS_TEXT.add}
        </button>
        <button type="button" className="mm-dlg-btn" disabled={blank} title={LABELS_TEXT.saveToLibTip} onClick={add}>
          {LABELS_TEXT.saveToLib}
        </button>
      </div>
      {library.length > 0 && (
        <div className="mm-tag-library">
          <div className="mm-node-dialog__heading">{LABELS_TEXT.library}</div>
          {library.map((label) => {
            const applied = tags.includes(label.name);
            return (
              <div className="mm-tag-lib-row" key={label.name}>
                <button
                  type="button"
                  className="mm-tag-lib-name"
                  style={{ background: label.color, opacity: applied ? 0.45 : 1 }}
                  title={applied ? LABELS_TEXT.applied : LABELS_TEXT.apply}
                  onClick={() => onApply(label.name)}
                >
                  {label.name}
                </button>
                <input
                  className="mm-tag-colour mm-tag-colour--small"
                  type="color"
                  value={label.color}
                  title={LABELS_TEXT.changeColour}
                  aria-label={`${LABELS_TEXT.changeColour}: ${label.name}`}
                  onChange={(e) => onLibraryColour(label.name, e.target.value)}
                />
                <button
                  type="button"
                  className="mm-tag-lib-remove"
                  title={LABELS_TEXT.removeFromLibrary}
                  aria-label={`${LABELS_TEXT.removeFromLibrary}: ${label.name}`}
                  onClick={() => onLibraryRemove(label.name)}
                >
                  {LABELS_TEXT.removeChip}
                </button>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
