// Everything a cached picture was drawn from, value by value, so the next
// frame can tell whether the picture still holds. Items and strings are
// plain objects that the view, the controller and the editors all write to;
// reading back what is drawn finds every change, whoever made it, for the
// cost of a few comparisons per item.

export class DrawTrace {
  private values: unknown[] = [];
  private at = 0;
  private differs = false;
  // A trace that has read nothing yet differs from whatever is read first.
  private stale = true;

  /** Starts reading a frame's values. */
  begin(): void {
    this.at = 0;
    this.differs = this.stale;
    this.stale = false;
  }

  put(value: unknown): void {
    if (this.at >= this.values.length || this.values[this.at] !== value) {
      this.values[this.at] = value;
      this.differs = true;
    }
    this.at += 1;
  }

  /** Ends the frame; answers whether anything differs from the frame before. */
  end(): boolean {
    if (this.values.length !== this.at) {
      this.values.length = this.at;
      this.differs = true;
    }
    return this.differs;
  }
}
