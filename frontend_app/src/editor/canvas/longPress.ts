// A finger resting on a node: after a while it lifts the node for dragging;
// wandering away first turns the touch into a plain pan.
import { LONG_PRESS_MS, LONG_PRESS_TOLERANCE } from './constants';

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const browserTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface LongPressRecord {
  nodeId: string;
  startX: number;
  startY: number;
  /** The last finger position within the tolerance: the lifted drag starts from here. */
  x: number;
  y: number;
}

/** What a finger move means while a press may be pending. */
export type LongPressMove = 'none' | 'within' | 'cancelled';

export class LongPress {
  private record: LongPressRecord | null = null;
  private timer: unknown = null;

  constructor(
    private readonly onFire: (record: LongPressRecord) => void,
    private readonly timers: Timers = browserTimers,
  ) {}

  get pending(): boolean {
    return this.record !== null;
  }

  /** Replaces any pending press. */
  start(nodeId: string, x: number, y: number): void {
    this.cancel();
    const record: LongPressRecord = { nodeId, startX: x, startY: y, x, y };
    this.record = record;
    this.timer = this.timers.setTimeout(() => {
      if (this.record !== record) return;
      this.record = null;
      this.timer = null;
      this.onFire(record);
    }, LONG_PRESS_MS);
  }

  move(x: number, y: number): LongPressMove {
    const r = this.record;
    if (!r) return 'none';
    if (Math.hypot(x - r.startX, y - r.startY) >= LONG_PRESS_TOLERANCE) {
      this.cancel();
      return 'cancelled';
    }
    r.x = x;
    r.y = y;
    return 'within';
  }

  cancel(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
    this.record = null;
  }
}
