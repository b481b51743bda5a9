import { useState, type KeyboardEvent } from 'react';
import { DEFAULT_LABEL_COLOR, normalizeLabelName } from '../vault/meta';

export interface LabelAdderProps {
  draftLabels: readonly string[];
  onAdd: (name: string, color: string) => void;
}

export function LabelAdder({ draftLabels, onAdd }: LabelAdderProps) {
  const [text, setText] = useState('');
  const [color, setColor] = useState(DEFAULT_LABEL_COLOR);
  const add = () => {
    const name = normalizeLabelName(text);
    if (name === '' || draftLabels.includes(name)) return;
    onAdd(name, color);
    setText('');
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      add();
    }
  };
  return (
    <div className="cbn-label-adder">
      <label className="cbn-color-dot" title="Label color" style={{ background: color }}>
        <input type="color" value={color} aria-label="Label color" onChange={(e) => setColor(e.target.value)} />
      </label>
      <input
        type="text"
        className="cbn-input cbn-input--sm"
        placeholder="Add label…"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <button type="button" className="cbn-btn cbn-btn--ghost cbn-btn--sm" disabled={text.trim() === ''} onClick={add}>
        Add
      </button>
    </div>
  );
}
