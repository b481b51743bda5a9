import type { AutosaveMode } from '../../shell';

export const CHANGE_DELAY_MS = 1000;
export const INTERVAL_MS: Record<'30s' | '5m', number> = { '30s': 30_000, '5m': 300_000 };
/** After failed saves the "change" mode waits longer each time, up to this. */
export const RETRY_CAP_MS = 30_000;

export interface AutosaveState {
  mode: AutosaveMode;
  /** Unsaved edits, or a title that differs from the saved one. */
  pending: boolean;
  saving: boolean;
  /** Counts every change of the document or the title. */
  revision: number;
  /** Saves that failed in a row since the last success. */
  failures?: number;
}

export interface Timers {
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
}

const realTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/**
 * When the editor saves by itself.
 * "change": 1 s after the last change. "30s" and "5m": within that time of
 * the first unsaved change, however long the editing goes on, and every
 * interval after while changes are still pending. "never": not at all.
 */
export class AutosaveScheduler {
  private handle: unknown = null;
  private last: AutosaveState | null = null;

  constructor(
    private readonly trigger: () => void,
    private readonly timers: Timers = realTimers,
  ) {}

  update(state: AutosaveState): void {
    const previous = this.last;
    this.last = { ...state };
    if (state.mode === 'never' || !state.pending || state.saving) {
      this.stop();
      return;
    }
    const running = this.handle !== null;
    const sameFooting = previous !== null && previous.mode === state.mode && !previous.saving && previous.pending;
    if (state.mode === 'change') {
      if (running && sameFooting && previous.revision === state.revision) return;
      this.start(retryDelay(CHANGE_DELAY_MS, state.failures ?? 0), false);
      return;
    }
    // Interval modes: further edits do not push the save back.
    if (running && sameFooting) return;
    this.start(INTERVAL_MS[state.mode], true);
  }

  dispose(): void {
    this.stop();
    this.last = null;
  }

  private start(ms: number, repeat: boolean): void {
    this.stop();
    const tick = () => {
      this.handle = repeat ? this.timers.setTimeout(tick, ms) : null;
      this.trigger();
    };
    this.handle = this.timers.setTimeout(tick, ms);
  }

  private stop(): void {
    if (this.handle !== null) this.timers.clearTimeout(this.handle);
    this.handle = null;
  }
}

function retryDelay(base: number, failures: number): number {
  if (failures <= 0) return base;
  return Math.min(RETRY_CAP_MS, base * 2 ** failures);
}
