// The in-place text field over the node being edited. It grows with the
// typed text; the node's own box shows through it as its fill.
import type { CSSProperties, KeyboardEvent as ReactKeyboardEvent, ReactElement, RefObject } from 'react';
import { nodeColour } from '../../shared';
import { ROOT_ID, editorBox, nodeGeometry, type LayoutBox } from '../../map';
import type { EditingState } from './textEdit';

export interface InPlaceTextFieldProps {
  box: LayoutBox;
  editing: EditingState;
  fieldRef: RefObject<HTMLTextAreaElement | null>;
  onChange: (editing: EditingState) => void;
  onEnd: (how: 'commit' | 'cancel') => void;
}

export function InPlaceTextField({ box, editing, fieldRef, onChange, onEnd }: InPlaceTextFieldProps): ReactElement {
  const geometry = nodeGeometry(box, box.parts);
  const area = editorBox(box, geometry, editing.text);
  const isRoot = box.node.id === ROOT_ID;
  const own = nodeColour(box.node.color);
  const ink = own ? '#ffffff' : isRoot ? 'var(--mm-root-text)' : 'var(--mm-node-text)';
  const style: CSSProperties = { color: ink, caretColor: ink };
  return (
    <foreignObject x={area.x} y={area.y} width={area.w} height={area.h}>
      <textarea
        ref={fieldRef}
        className="mm-edit-textarea"
        aria-label="Node text"
        value={editing.text}
        style={style}
        spellCheck={false}
        onChange={(e) => onChange({ nodeId: editing.nodeId, text: e.target.value })}
        onKeyDown={(e: ReactKeyboardEvent<HTMLTextAreaElement>) => {
          // Keys typed here are text, never editor commands.
          e.stopPropagation();
          // Enter and Escape inside an input method's composition belong to it.
          if (e.nativeEvent.isComposing) return;
          if (e.key === 'Enter' && !e.shiftKey) {
            e.preventDefault();
            onEnd('commit');
          } else if (e.key === 'Escape') {
            e.preventDefault();
            onEnd('cancel');
          }
        }}
        onBlur={() => onEnd('commit')}
        onPointerDown={(e) => e.stopPropagation()}
      />
    </foreignObject>
  );
}
