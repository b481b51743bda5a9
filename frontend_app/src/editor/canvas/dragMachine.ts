// A node drag: pressed (record, not moved) → moved (threshold passed) →
// dropped (reparented, or manual positions committed) or cancelled. The
// tree is untouched until the drop; while moving, the canvas shifts the
// drawn groups by the delta.
import { editorCommands, updateNode, type CommandOutcome, type LayoutMap, type MapNode } from '../../map';
import { DRAG_THRESHOLD } from './constants';
import type { Box, BoxMap } from './boxes';
import { findDropTarget } from './dropTarget';

export interface DragRecord {
  nodeId: string;
  startClientX: number;
  startClientY: number;
  origX: number;
  origY: number;
  currentX: number;
  currentY: number;
  moved: boolean;
}

export function pressDrag(nodeId: string, box: Box, clientX: number, clientY: number): DragRecord {
  return {
    nodeId,
    startClientX: clientX,
    startClientY: clientY,
    origX: box.x,
    origY: box.y,
    currentX: box.x,
    currentY: box.y,
    moved: false,
  };
}

/** Follows the pointer; nothing moves until either axis passes the threshold (in canvas units). */
export function moveDrag(drag: DragRecord, clientX: number, clientY: number, zoom: number): DragRecord {
  const dx = (clientX - drag.startClientX) / zoom;
  const dy = (clientY - drag.startClientY) / zoom;
  if (!drag.moved && Math.abs(dx) <= DRAG_THRESHOLD && Math.abs(dy) <= DRAG_THRESHOLD) return drag;
  return { ...drag, moved: true, currentX: drag.origX + dx, currentY: drag.origY + dy };
}

export function dragDelta(drag: DragRecord): { dx: number; dy: number } {
  return { dx: drag.currentX - drag.origX, dy: drag.currentY - drag.origY };
}

/** Ids whose drawn groups follow the drag: the dragged node and the multi-selection. */
export function draggedIds(drag: DragRecord, multiSelection: ReadonlySet<string>): string[] {
  const ids = [drag.nodeId];
  for (const id of multiSelection) if (id !== drag.nodeId) ids.push(id);
  return ids;
}

/** Where a moved drag would drop; only a drag of one node can change parents. */
export function dragDropTarget(drag: DragRecord, boxes: BoxMap, multiSelection: ReadonlySet<string>): string | null {
  if (!drag.moved || multiSelection.size > 1) return null;
  return findDropTarget(boxes, drag.nodeId, { x: drag.currentX, y: drag.currentY });
}

export type DropOutcome =
  | { kind: 'none' }
  | { kind: 'reparent'; nodeId: string; targetId: string }
  | { kind: 'positions'; ids: string[]; dx: number; dy: number };

export function releaseDrag(
  drag: DragRecord,
  dropTargetId: string | null,
  multiSelection: ReadonlySet<string>,
): DropOutcome {
  if (!drag.moved) return { kind: 'none' };
  if (dropTargetId && dropTargetId !== drag.nodeId && multiSelection.size <= 1) {
    return { kind: 'reparent', nodeId: drag.nodeId, targetId: dropTargetId };
  }
  const { dx, dy } = dragDelta(drag);
  return { kind: 'positions', ids: draggedIds(drag, multiSelection), dx, dy };
}

/**
 * The commit a drop makes, or null when it changes nothing: a drop onto the
 * node's own descendant is refused and the node returns to its place; moved
 * nodes that have left the tree meanwhile are skipped.
 */
export function dropCommit(tree: MapNode, boxes: LayoutMap | BoxMap, outcome: DropOutcome): CommandOutcome | null {
  if (outcome.kind === 'none') return null;
  if (outcome.kind === 'reparent') {
    return editorCommands.reparent(
      { tree, selectedId: outcome.nodeId, multiSelection: new Set(), layout: () => new Map() },
      outcome.nodeId,
      outcome.targetId,
    );
  }
  let next = tree;
  for (const id of outcome.ids) {
    const box = boxes.get(id);
    if (!box) continue;
    next =
      updateNode(next, id, (n) => {
        n.customX = box.x + outcome.dx;
        n.customY = box.y + outcome.dy;
      }) ?? next;
  }
  return next === tree ? null : { tree: next };
}
