// The canvas's wheel and touch handling: native listeners, because they
// must be able to cancel the browser's own scrolling and zooming. Pinch,
// one-finger pan, long press (lift a node; released unmoved, it opens the
// node's sheet on a phone and its context menu elsewhere) and the drag that
// follows a lift.
import { useEffect, type MutableRefObject, type RefObject } from 'react';
import { LONG_PRESS_VIBRATE_MS, WHEEL_ZOOM_FACTOR } from './constants';
import { pressDrag } from './dragMachine';
import { inTextField, nodeIdOf } from './eventTargets';
import { LongPress, type LongPressRecord } from './longPress';
import type { Gesture } from './gesture';
import type { MapCanvasProps } from './MapCanvas';
import type { TapMemory } from './doubleTap';
import {
  beginPan,
  beginPinch,
  continuePan,
  continuePinch,
  nudgePan,
  zoomBy,
  type Point,
  type View,
} from './viewTransform';

const EMPTY_SET: ReadonlySet<string> = new Set();

export interface WheelAndTouchDeps {
  svgRef: RefObject<SVGSVGElement | null>;
  gesture: MutableRefObject<Gesture>;
  propsRef: MutableRefObject<MapCanvasProps>;
  phoneRef: MutableRefObject<boolean>;
  viewRef: MutableRefObject<View>;
  tapMemory: MutableRefObject<TapMemory | null>;
  setView: (view: View) => void;
  select: (selectedId: string, multi: ReadonlySet<string>) => void;
  resetDrag: () => void;
  moveDragTo: (clientX: number, clientY: number) => void;
  finishDrag: () => void;
  setLiftedId: (id: string | null) => void;
}

/** Installs the listeners once; they read everything through the refs they are given. */
export function useWheelAndTouch(deps: WheelAndTouchDeps): void {
  useEffect(() => {
    const {
      svgRef,
      gesture,
      propsRef,
      phoneRef,
      viewRef,
      tapMemory,
      setView,
      select,
      resetDrag,
      moveDragTo,
      finishDrag,
      setLiftedId,
    } = deps;
    const svg = svgRef.current;
    if (!svg) return;
    const g = gesture.current;

    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      if (e.ctrlKey || e.metaKey) {
        const r = svg.getBoundingClientRect();
        setView(
          zoomBy(viewRef.current, -e.deltaY * WHEEL_ZOOM_FACTOR, { x: e.clientX - r.left, y: e.clientY - r.top }),
        );
      } else {
        setView(nudgePan(viewRef.current, -e.deltaX, -e.deltaY));
      }
    };

    const relative = (t: Touch): Point => {
      const r = svg.getBoundingClientRect();
      return { x: t.clientX - r.left, y: t.clientY - r.top };
    };

    const lift = (record: LongPressRecord) => {
      const p = propsRef.current;
      const box = p.layout.get(record.nodeId);
      if (!box) return;
      g.pan = null;
      g.drag = pressDrag(record.nodeId, box, record.x, record.y);
      g.lifted = true;
      setLiftedId(record.nodeId);
      select(record.nodeId, p.multiSelection);
      try {
        navigator.vibrate?.(LONG_PRESS_VIBRATE_MS);
      } catch {
        // no vibration here
      }
    };
    const longPress = new LongPress(lift);

    const abandonGestures = () => {
      longPress.cancel();
      if (g.drag) resetDrag();
    };

    const onTouchStart = (e: TouchEvent) => {
      if (e.touches.length >= 2) {
        abandonGestures();
        g.pan = null;
        g.pinch = beginPinch(viewRef.current, relative(e.touches[0] as Touch), relative(e.touches[1] as Touch));
        e.preventDefault();
        return;
      }
      const touch = e.touches[0];
      if (!touch || inTextField(e.target)) return;
      g.pan = beginPan(touch.clientX, touch.clientY);
      const p = propsRef.current;
      const nodeId = nodeIdOf(e.target);
      if (!nodeId) {
        p.onCloseMenus?.();
        if (p.multiSelection.size > 0) select(p.selectedId, EMPTY_SET);
        return;
      }
      longPress.start(nodeId, touch.clientX, touch.clientY);
    };

    const onTouchMove = (e: TouchEvent) => {
      if (e.touches.length >= 2 && g.pinch) {
        e.preventDefault();
        setView(
          continuePinch(g.pinch, relative(e.touches[0] as Touch), relative(e.touches[1] as Touch), viewRef.current),
        );
        return;
      }
      const touch = e.touches[0];
      if (!touch) return;
      if (g.drag) {
        e.preventDefault();
        moveDragTo(touch.clientX, touch.clientY);
        return;
      }
      if (longPress.pending && longPress.move(touch.clientX, touch.clientY) === 'within') return;
      if (g.pan) {
        e.preventDefault();
        const next = continuePan(g.pan, viewRef.current, touch.clientX, touch.clientY);
        g.pan = next.gesture;
        setView(next.view);
      }
    };

    const endGesture = () => {
      g.pan = null;
      g.pinch = null;
    };

    const onTouchEnd = (e: TouchEvent) => {
      longPress.cancel();
      if (g.drag && g.lifted) {
        e.preventDefault();
        const drag = g.drag;
        if (!drag.moved && phoneRef.current) {
          select(drag.nodeId, propsRef.current.multiSelection);
          propsRef.current.onOpenPropertySheet?.(drag.nodeId);
          tapMemory.current = null;
        } else if (!drag.moved) {
          // A touch screen wider than a phone has no right click: the press opens the node's menu.
          const at = e.changedTouches[0];
          propsRef.current.onNodeContextMenu?.(
            drag.nodeId,
            at?.clientX ?? drag.startClientX,
            at?.clientY ?? drag.startClientY,
          );
          tapMemory.current = null;
        }
        finishDrag();
        g.lifted = false;
        setLiftedId(null);
        endGesture();
        return;
      }
      endGesture();
      const rest = e.touches[0];
      if (e.touches.length === 1 && rest) g.pan = beginPan(rest.clientX, rest.clientY);
    };

    const onTouchCancel = () => {
      abandonGestures();
      endGesture();
    };

    svg.addEventListener('wheel', onWheel, { passive: false });
    svg.addEventListener('touchstart', onTouchStart, { passive: false });
    svg.addEventListener('touchmove', onTouchMove, { passive: false });
    svg.addEventListener('touchend', onTouchEnd, { passive: false });
    svg.addEventListener('touchcancel', onTouchCancel);
    return () => {
      longPress.cancel();
      svg.removeEventListener('wheel', onWheel);
      svg.removeEventListener('touchstart', onTouchStart);
      svg.removeEventListener('touchmove', onTouchMove);
      svg.removeEventListener('touchend', onTouchEnd);
      svg.removeEventListener('touchcancel', onTouchCancel);
    };
    // Installed once, with the refs of the first render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
