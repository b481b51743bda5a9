import type { MapNode } from './document';

export const UNDO_LIMIT = 50;

/**
 * Snapshots of the tree only: view, selection, focus and picture sizes are
 * not undone. Each snapshot is kept as its JSON text: a full copy that
 * shares nothing with the live tree, costs one serialisation per commit
 * instead of a round trip, and takes far less memory than an object copy
 * of a large map.
 */
export class UndoHistory {
  private snapshots: string[] = [];
  index = -1;

  constructor(tree?: MapNode) {
    if (tree) this.reset(tree);
  }

  /** Copies of the snapshots, oldest first. */
  get entries(): MapNode[] {
    return this.snapshots.map((s) => JSON.parse(s) as MapNode);
  }

  get length(): number {
    return this.snapshots.length;
  }

  reset(tree: MapNode): void {
    this.snapshots = [JSON.stringify(tree)];
    this.index = 0;
  }

  push(tree: MapNode): void {
    const kept = this.snapshots.slice(0, this.index + 1);
    kept.push(JSON.stringify(tree));
    this.snapshots = kept.length > UNDO_LIMIT ? kept.slice(-UNDO_LIMIT) : kept;
    this.index = this.snapshots.length - 1;
  }

  canUndo(): boolean {
    return this.index > 0;
  }

  canRedo(): boolean {
    return this.index < this.snapshots.length - 1;
  }

  /** A fresh copy of the tree to install, or null when there is nothing to undo. */
  undo(): MapNode | null {
    if (!this.canUndo()) return null;
    this.index -= 1;
    return JSON.parse(this.snapshots[this.index] as string) as MapNode;
  }

  redo(): MapNode | null {
    if (!this.canRedo()) return null;
    this.index += 1;
    return JSON.parse(this.snapshots[this.index] as string) as MapNode;
  }
}
