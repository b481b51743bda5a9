import type { MapNode } from './document';

export const UNDO_LIMIT = 50;

/**
 * Snapshots of the tree only: view, selection, focus and picture sizes are
 * not undone. A snapshot is the committed tree itself: trees are never
 * changed in place and an edit copies only the path it changes, so
 * neighbouring snapshots share every untouched branch and a commit costs
 * no copy at all.
 */
export class UndoHistory {
  private snapshots: MapNode[] = [];
  index = -1;

  constructor(tree?: MapNode) {
    if (tree) this.reset(tree);
  }

  /** The snapshots, oldest first. */
  get entries(): readonly MapNode[] {
    return this.snapshots.slice();
  }

  get length(): number {
    return this.snapshots.length;
  }

  reset(tree: MapNode): void {
    this.snapshots = [tree];
    this.index = 0;
  }

  push(tree: MapNode): void {
    const kept = this.snapshots.slice(0, this.index + 1);
    kept.push(tree);
    this.snapshots = kept.length > UNDO_LIMIT ? kept.slice(-UNDO_LIMIT) : kept;
    this.index = this.snapshots.length - 1;
  }

  canUndo(): boolean {
    return this.index > 0;
  }

  canRedo(): boolean {
    return this.index < this.snapshots.length - 1;
  }

  /** The tree to install, or null when there is nothing to undo. */
  undo(): MapNode | null {
    if (!this.canUndo()) return null;
    this.index -= 1;
    return this.snapshots[this.index] as MapNode;
  }

  redo(): MapNode | null {
    if (!this.canRedo()) return null;
    this.index += 1;
    return this.snapshots[this.index] as MapNode;
  }
}
