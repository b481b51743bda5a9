// When the note hover card shows and hides. Leaving a node hides the card a
// moment later, so the pointer can travel from the node onto the card.
import { NOTE_HOVER_HIDE_MS } from './constants';
import { browserTimers, type Timers } from './longPress';

export class NoteHoverTimer {
  private shownId: string | null = null;
  private hideTimer: unknown = null;
  private overCard = false;

  constructor(
    private readonly onChange: (nodeId: string | null) => void,
    private readonly timers: Timers = browserTimers,
  ) {}

  get nodeId(): string | null {
    return this.shownId;
  }

  private cancelHide(): void {
    if (this.hideTimer !== null) this.timers.clearTimeout(this.hideTimer);
    this.hideTimer = null;
  }

  private set(nodeId: string | null): void {
    if (this.shownId === nodeId) return;
    this.shownId = nodeId;
    this.onChange(nodeId);
  }

  /** The pointer entered a node; only nodes with a non-blank note show the card. */
  enterNode(nodeId: string, note: string | undefined): void {
    if ((note ?? '').trim() === '') return;
    this.cancelHide();
    this.set(nodeId);
  }

  leaveNode(): void {
    if (this.shownId === null) return;
    this.cancelHide();
    this.hideTimer = this.timers.setTimeout(() => {
      this.hideTimer = null;
      if (!this.overCard) this.set(null);
    }, NOTE_HOVER_HIDE_MS);
  }

  enterCard(): void {
    this.overCard = true;
    this.cancelHide();
  }

  leaveCard(): void {
    this.overCard = false;
    this.cancelHide();
    this.set(null);
  }

  dispose(): void {
    this.cancelHide();
    this.shownId = null;
    this.overCard = false;
  }
}
