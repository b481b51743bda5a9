import type { MapNode } from './document';
import { deepCopy } from './treeQueries';

export const UNDO_LIMIT = 50;

/**
 * Snapshots of the tree only: view, selection, focus and picture sizes are
 * not undone. Every snapshot is a full copy, so nothing is shared with the
 * live tree.
 */
export class UndoHistory {
  entries: MapNode[] = [];
  index = -1;

  constructor(tree?: MapNode) {
    if (tree) this.reset(tree);
  }

  reset(tree: MapNode): void {
    this.entries = [deepCopy(tree)];
    this.index = 0;
  }

  push(tree: MapNode): void {
    const kept = this.entries.slice(0, this.index + 1);
    kept.push(deepCopy(tree));
    this.entries = kept.slice(-UNDO_LIMIT);
    this.index = this.entries.length - 1;
  }

  canUndo(): boolean {
    return this.index > 0;
  }

  canRedo(): boolean {
    return this.index < this.entries.length - 1;
  }

  /** The tree to install, or null when there is nothing to undo. */
  undo(): MapNode | null {
    if (!this.canUndo()) return null;
    this.index -= 1;
    return deepCopy(this.entries[this.index] as MapNode);
  }

  redo(): MapNode | null {
    if (!this.canRedo()) return null;
    this.index += 1;
    return deepCopy(this.entries[this.index] as MapNode);
  }
}
