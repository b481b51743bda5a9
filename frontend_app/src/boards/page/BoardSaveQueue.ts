// When the board page writes: 2000 ms after the last change, at once on
// Ctrl+S, and one save at a time. A save that falls due while another runs
// waits for it and then writes the newest document, so the key material of
// one save is never stored with the content of another.
import { SAVE_DELAY_MS } from './messages';

export interface Timers {
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
}

const realTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface SaveQueueState {
  dirty: boolean;
  saving: boolean;
}

export interface SaveQueueEvents<D> {
  onState?: (state: SaveQueueState) => void;
  onSaved?: (document: D) => void;
  onFailed?: (error: unknown) => void;
}

export class BoardSaveQueue<D> {
  private pending: D | null = null;
  /** Counts changes, so a save knows whether a newer document came while it ran. */
  private revision = 0;
  private timer: unknown = null;
  private running: Promise<boolean> | null = null;
  private dueAgain = false;

  constructor(
    private readonly save: (document: D) => Promise<void>,
    private readonly events: SaveQueueEvents<D> = {},
    private readonly timers: Timers = realTimers,
    private readonly delayMs: number = SAVE_DELAY_MS,
  ) {}

  get dirty(): boolean {
    return this.pending !== null;
  }

  get saving(): boolean {
    return this.running !== null;
  }

  get pendingDocument(): D | null {
    return this.pending;
  }

  /** A new document: it becomes the pending one and the timer starts again. */
  change(document: D): void {
    this.pending = document;
    this.revision += 1;
    this.stopTimer();
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      void this.saveNow();
    }, this.delayMs);
    this.report();
  }

  /** Marks a document as unsaved without starting the timer (an older version, loaded to be kept). */
  hold(document: D): void {
    this.pending = document;
    this.revision += 1;
    this.stopTimer();
    this.report();
  }

  /** Drops the pending document (replaced by the stored one the user chose). */
  forget(): void {
    this.pending = null;
    this.revision += 1;
    this.stopTimer();
    this.report();
  }

  /**
   * Saves the pending document now (Ctrl+S, the timer). Answers whether
   * it ended stored; with nothing pending, true at once.
   */
  saveNow(): Promise<boolean> {
    this.stopTimer();
    if (this.running) {
      this.dueAgain = true;
      return this.running.then(() => (this.running ? this.running : !this.dirty));
    }
    const document = this.pending;
    if (document === null) return Promise.resolve(true);
    const revision = this.revision;
    this.running = this.run(document, revision);
    this.report();
    return this.running;
  }

  private async run(document: D, revision: number): Promise<boolean> {
    let stored = false;
    try {
      await this.save(document);
      stored = true;
      if (this.revision === revision) this.pending = null;
      this.events.onSaved?.(document);
    } catch (error) {
      this.events.onFailed?.(error);
    } finally {
      this.running = null;
      const again = this.dueAgain;
      this.dueAgain = false;
      // A save that fell due meanwhile writes the newest document now.
      if (again && this.pending !== null) void this.saveNow();
      this.report();
    }
    return stored && this.pending === null;
  }

  /** Forgets the timer only; a save under way still ends. */
  stopTimer(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }

  private report(): void {
    this.events.onState?.({ dirty: this.dirty, saving: this.saving });
  }
}
