// The note hover card beside a node with a note. It keeps the wheel and
// presses from reaching the canvas, and stays while the pointer is over it.
import type { ReactElement, ReactNode } from 'react';
import { visibleTextLines, type LayoutBox, type MapNode } from '../../map';
import { NOTE_CARD_FALLBACK_TITLE } from './messages';
import type { NoteHoverTimer } from './NoteHoverTimer';
import type { View } from './viewTransform';

/** What the host gets to draw the note hover card with. */
export interface NoteHoverRenderProps {
  node: MapNode;
  /** Screen position inside the canvas element: the node's right edge + 10, top + min(20, h / 2). */
  left: number;
  top: number;
  /** The first display line of the node, or "Note". */
  title: string;
}

export interface NoteHoverCardProps {
  box: LayoutBox;
  view: View;
  hover: NoteHoverTimer;
  render?: (props: NoteHoverRenderProps) => ReactNode;
}

export function NoteHoverCard({ box, view, hover, render }: NoteHoverCardProps): ReactElement {
  const { pan, zoom } = view;
  const left = pan.x + (box.x + box.w + 10) * zoom;
  const top = pan.y + (box.y + Math.min(20, box.h / 2)) * zoom;
  const title = visibleTextLines(box.node.text).find((l) => l.trim() !== '') ?? NOTE_CARD_FALLBACK_TITLE;
  return (
    <div
      className="mm-note-hover"
      style={{ left, top }}
      tabIndex={-1}
      onPointerEnter={(e) => {
        hover.enterCard();
        e.currentTarget.focus({ preventScroll: true });
      }}
      onPointerLeave={() => hover.leaveCard()}
      onWheel={(e) => e.stopPropagation()}
      onPointerDown={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
    >
      {render ? (
        render({ node: box.node, left, top, title })
      ) : (
        <>
          <div className="mm-note-hover-title">{title}</div>
          <div className="mm-note-hover-body">{box.node.notes}</div>
        </>
      )}
    </div>
  );
}
