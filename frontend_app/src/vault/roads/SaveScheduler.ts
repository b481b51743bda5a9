// When a vault page writes its work, for maps and boards alike: by the
// user's autosave setting, at once on request, and one save at a time. A
// save that falls due while another runs waits for it and then writes the
// newest work, so the key material of one save is never stored with the
// content of another. "Unsaved" is one comparison: the work's revision now
// against the revision the last stored save began with.
import type { AutosaveMode } from '../../shell';

export interface Timers {
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
}

const realTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export const INTERVAL_MS: Record<'30s' | '5m', number> = { '30s': 30_000, '5m': 300_000 };
/** After failed saves the "change" mode waits longer each time, up to this. */
export const RETRY_CAP_MS = 30_000;

export interface SaveSchedulerOptions {
  /** The work's revision now; it grows with every change the user has to save. */
  revision: () => number;
  /** Writes the newest work; answers whether it was stored. */
  save: () => Promise<boolean>;
  /** How long the "change" mode waits after the last change (each page has its own). */
  changeDelayMs: number;
  mode?: AutosaveMode;
  timers?: Timers;
  /** Told whenever `changedSinceSave`, `unsaved`, `needsSave`, `saving` or `failures` changes. */
  onState?: () => void;
}

/**
 * "change": `changeDelayMs` after the last change. "30s" and "5m": within
 * that time of the first unsaved change, however long the editing goes on,
 * and every interval after while changes are still unsaved. "never": only
 * on request. A failed save is tried again by itself, in "change" mode
 * after a wait that doubles with each failure in a row; a new change waits
 * the usual time again.
 */
export class SaveScheduler {
  private mode: AutosaveMode;
  private savedRevision: number;
  /** Whether the vault stores the work as of `savedRevision` (not so for an older version loaded). */
  private storedBase = true;
  /** Unsaved work beside the revision, such as a title not yet stored. */
  private otherPending = false;
  private running: Promise<boolean> | null = null;
  private dueAgain = false;
  private timer: unknown = null;
  private repeating = false;
  private failureCount = 0;
  private stopped = false;
  /** Left while the autosave still owed a save: that save, and one follow-up, still run. */
  private finishing = false;
  private reported = '';

  constructor(private readonly options: SaveSchedulerOptions) {
    this.mode = options.mode ?? 'change';
    this.savedRevision = options.revision();
  }

  /** The work's revision is not the one last stored (or opened). */
  get changedSinceSave(): boolean {
    return this.options.revision() !== this.savedRevision;
  }

  /** Changes since the work was opened or last stored: what the autosave and the leave guard follow. */
  get unsaved(): boolean {
    return this.otherPending || this.changedSinceSave;
  }

  /** Whether a save would write anything: unsaved changes, or work the vault does not store yet. */
  get needsSave(): boolean {
    return this.unsaved || !this.storedBase;
  }

  get saving(): boolean {
    return this.running !== null;
  }

  /** Saves that failed in a row since the last stored one. */
  get failures(): number {
    return this.failureCount;
  }

  setMode(mode: AutosaveMode): void {
    if (mode === this.mode) return;
    this.mode = mode;
    // Another mode starts its wait afresh.
    this.stopTimer();
    this.schedule(this.changeDelay());
  }

  /** The work changed (or something beside it, such as the title): the "change" wait starts again. */
  changed(): void {
    if (this.mode === 'change') this.stopTimer();
    this.schedule(this.options.changeDelayMs);
    this.report();
  }

  /** Marks unsaved work beside the revision; the timers follow it as they follow changes. */
  setOtherPending(pending: boolean): void {
    if (pending === this.otherPending) return;
    this.otherPending = pending;
    this.schedule(this.changeDelay());
    this.report();
  }

  /**
   * The work as it is now is what was opened: nothing unsaved. `stored` is
   * false for work the vault does not store yet (an older version loaded to
   * be restored): it is written on request, never by the autosave.
   */
  markOpened(stored = true): void {
    this.savedRevision = this.options.revision();
    this.storedBase = stored;
    this.failureCount = 0;
    this.stopTimer();
    this.report();
  }

  /**
   * Saves now (Ctrl+S, the save button, a timer). Answers whether the work
   * ended stored; with nothing to save, true at once.
   */
  saveNow(): Promise<boolean> {
    if (this.running) {
      this.dueAgain = true;
      return this.running.then(() => (this.running ? this.running : !this.needsSave));
    }
    if (!this.needsSave) return Promise.resolve(true);
    if (!this.repeating) this.stopTimer();
    this.running = this.run(this.options.revision());
    this.report();
    return this.running;
  }

  /** The page is gone: no timer runs on and no follow-up save starts; a save under way still ends. */
  stop(): void {
    this.stopped = true;
    this.dueAgain = false;
    this.stopTimer();
  }

  /**
   * The page is gone. What the autosave would still have stored is stored
   * now, so a change made just before leaving is kept; then nothing more
   * starts. With autosave off nothing is written: the page asked first.
   */
  leave(): void {
    const owed = !this.stopped && this.mode !== 'never' && this.unsaved;
    this.stop();
    if (!owed) return;
    this.finishing = true;
    void this.saveNow();
  }

  /** The page is back (React mounts a page's effects twice in development). */
  start(): void {
    this.stopped = false;
    this.finishing = false;
    this.schedule(this.changeDelay());
  }

  private async run(revision: number): Promise<boolean> {
    let stored = false;
    try {
      stored = await this.options.save();
    } catch {
      stored = false;
    }
    if (stored) {
      this.savedRevision = revision;
      this.storedBase = true;
      this.failureCount = 0;
    } else {
      this.failureCount += 1;
    }
    this.running = null;
    const again = this.dueAgain;
    this.dueAgain = false;
    if ((!this.stopped || this.finishing) && again && this.needsSave) {
      // A save that fell due meanwhile writes the newest work now.
      void this.saveNow();
    } else {
      if (!stored) this.stopTimer();
      this.schedule(this.changeDelay());
      this.report();
    }
    return stored && !this.needsSave;
  }

  /** The "change" wait: longer after each failure in a row. */
  private changeDelay(): number {
    const base = this.options.changeDelayMs;
    if (this.failureCount <= 0) return base;
    return Math.min(RETRY_CAP_MS, base * 2 ** this.failureCount);
  }

  /** Starts the mode's timer unless one runs or nothing waits to be saved. */
  private schedule(changeDelay: number): void {
    if (this.stopped || this.mode === 'never' || !this.unsaved) {
      this.stopTimer();
      return;
    }
    if (this.timer !== null) return;
    this.repeating = this.mode !== 'change';
    this.timer = this.mode === 'change' ? this.set(changeDelay, false) : this.set(INTERVAL_MS[this.mode], true);
  }

  private set(ms: number, repeat: boolean): unknown {
    const timers = this.options.timers ?? realTimers;
    return timers.setTimeout(() => {
      this.timer = repeat ? this.set(ms, true) : null;
      if (this.unsaved) void this.saveNow();
    }, ms);
  }

  private stopTimer(): void {
    if (this.timer !== null) (this.options.timers ?? realTimers).clearTimeout(this.timer);
    this.timer = null;
    this.repeating = false;
  }

  private report(): void {
    const now = `${this.changedSinceSave}/${this.unsaved}/${this.needsSave}/${this.saving}/${this.failureCount}`;
    if (now === this.reported) return;
    this.reported = now;
    this.options.onState?.();
  }
}
