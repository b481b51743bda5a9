// Dragging drawn nodes: the press records the node, the move shifts the
// drawn groups of what is dragged with a transform (no redraw per move) and
// marks the drop target, the release commits the move or the reparenting.
// Mouse, pen and the touch lift all drive it.
import { useRef, useState, type MutableRefObject, type RefObject } from 'react';
import { NODE_CURSOR } from '../../map';
import type { BoxMap } from './boxes';
import { dragDelta, dragDropTarget, draggedIds, dropCommit, moveDrag, releaseDrag } from './dragMachine';
import type { Gesture } from './gesture';
import type { MapCanvasProps } from './MapCanvas';
import type { View } from './viewTransform';

export interface NodeDragDeps {
  svgRef: RefObject<SVGSVGElement | null>;
  gesture: MutableRefObject<Gesture>;
  propsRef: MutableRefObject<MapCanvasProps>;
  viewRef: MutableRefObject<View>;
  /** The boxes a drop can land on (those drawn). */
  reachableRef: MutableRefObject<BoxMap>;
}

export interface NodeDrag {
  /** The node lifted by a long press, drawn raised. */
  liftedId: string | null;
  setLiftedId: (id: string | null) => void;
  moveDragTo: (clientX: number, clientY: number) => void;
  resetDrag: () => void;
  finishDrag: () => void;
}

export function useNodeDrag({ svgRef, gesture: gestureRef, propsRef, viewRef, reachableRef }: NodeDragDeps): NodeDrag {
  const [liftedId, setLiftedId] = useState<string | null>(null);

  const clearDragTransforms = () => {
    for (const g of gestureRef.current.dragGroups) {
      g.removeAttribute('transform');
      g.style.setProperty('cursor', NODE_CURSOR.cursor);
    }
    gestureRef.current.dragGroups = [];
  };

  const groupsFor = (ids: string[]): SVGGElement[] => {
    const svg = svgRef.current;
    if (!svg) return [];
    const out: SVGGElement[] = [];
    for (const id of ids) {
      const g = svg.querySelector<SVGGElement>(`g[data-node="${CSS.escape(id)}"]`);
      if (g) out.push(g);
    }
    return out;
  };

  // The drop target's look is switched on its drawn group directly: redrawing
  // every node each time the target changes would stall a drag on a big map.
  const markedTarget = useRef<Element | null>(null);
  const markDropTarget = (id: string | null) => {
    markedTarget.current?.classList.remove('mm-drop-target');
    markedTarget.current = id ? (groupsFor([id])[0] ?? null) : null;
    markedTarget.current?.classList.add('mm-drop-target');
  };

  const moveDragTo = (clientX: number, clientY: number) => {
    const g = gestureRef.current;
    if (!g.drag) return;
    const wasMoved = g.drag.moved;
    g.drag = moveDrag(g.drag, clientX, clientY, viewRef.current.zoom);
    if (!g.drag.moved) return;
    const multi = propsRef.current.multiSelection;
    if (!wasMoved) {
      g.dragGroups = groupsFor(draggedIds(g.drag, multi));
      // The pointer stays over what it drags; switching a class on the canvas
      // instead would restyle every drawn node when the drag starts and ends.
      for (const group of g.dragGroups) group.style.setProperty('cursor', 'grabbing');
    }
    const { dx, dy } = dragDelta(g.drag);
    const transform = `translate(${dx} ${dy})`;
    for (const group of g.dragGroups) group.setAttribute('transform', transform);
    if (multi.size <= 1) {
      const target = dragDropTarget(g.drag, reachableRef.current, multi);
      if (target !== g.dropTargetId) {
        g.dropTargetId = target;
        markDropTarget(target);
      }
    }
  };

  const resetDrag = () => {
    const g = gestureRef.current;
    clearDragTransforms();
    g.drag = null;
    g.dropTargetId = null;
    g.lifted = false;
    markDropTarget(null);
    setLiftedId(null);
  };

  const finishDrag = () => {
    const g = gestureRef.current;
    const drag = g.drag;
    if (!drag) return;
    const p = propsRef.current;
    const outcome = releaseDrag(drag, g.dropTargetId, p.multiSelection);
    resetDrag();
    const commit = dropCommit(p.tree, p.layout, outcome);
    if (commit) p.onCommit(commit);
  };

  return { liftedId, setLiftedId, moveDragTo, resetDrag, finishDrag };
}
