// The canvas's transient gesture state: kept in a ref while a gesture runs,
// shared by the pointer, wheel-and-touch and drag handling.
import type { Band } from './bandSelection';
import type { DragRecord } from './dragMachine';
import type { PanGesture, PinchGesture } from './viewTransform';

export interface Gesture {
  pan: PanGesture | null;
  pinch: PinchGesture | null;
  drag: DragRecord | null;
  dropTargetId: string | null;
  /** Drawn groups following the drag, found once at the press that started moving. */
  dragGroups: SVGGElement[];
  band: Band | null;
  lifted: boolean;
}

export const idleGesture = (): Gesture => ({
  pan: null,
  pinch: null,
  drag: null,
  dropTargetId: null,
  dragGroups: [],
  band: null,
  lifted: false,
});
