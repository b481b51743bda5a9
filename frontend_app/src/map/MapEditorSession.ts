import {
  DEFAULT_IMAGE_SIZES,
  DEFAULT_VIEW_STATE,
  ROOT_ID,
  type ImageSizes,
  type MapDocument,
  type MapNode,
  type RootSide,
} from './document';
import { LayoutCache, layoutTree, type LayoutMap } from './layout/layoutTree';
import { measureNode, type MeasureOptions } from './layout/measureNode';
import { openMapDocument } from './normalize';
import { buildMapDocument, type BuildOptions } from './buildMapDocument';
import { findNode } from './treeQueries';
import { TreeIndex } from './treeIndex';
import { UndoHistory } from './UndoHistory';

/** What a command answers: the new tree and what the selection becomes. */
export interface CommandOutcome {
  tree: MapNode;
  /** The node to select after the commit. */
  select?: string;
  clearMultiSelection?: boolean;
  /** A root side to show again because a node was added there. */
  revealSide?: RootSide;
  /** A new node whose text editing should start (the canvas does it 30 ms after the commit). */
  startEditing?: string;
}

/** What a change touched: `document` is true for commits, undo and redo, which the user has to save. */
export interface SessionChange {
  document: boolean;
}

/** Told after every change of the session's state. */
export type SessionListener = (session: MapEditorSession, change: SessionChange) => void;

/**
 * The editor's one home of state: the current tree (never changed in
 * place), the selection, the view, the hidden root sides, focus mode, the
 * undo history and the "changed" mark. Views read it and subscribe; every
 * change goes through a method here, which tells the listeners, so no view
 * keeps a copy that could fall out of step. Every edit goes through
 * `commitTree`.
 */
export class MapEditorSession {
  tree: MapNode;
  selectedId: string = ROOT_ID;
  multiSelection: Set<string> = new Set();
  readonly history = new UndoHistory();
  changed = false;
  focusMode = false;
  focusAnchorId: string | null = null;
  panX = DEFAULT_VIEW_STATE.pan_x;
  panY = DEFAULT_VIEW_STATE.pan_y;
  zoom = DEFAULT_VIEW_STATE.zoom;
  imageSizes: ImageSizes = { ...DEFAULT_IMAGE_SIZES };
  hiddenSides: Record<RootSide, boolean> = { left: false, right: false };
  /** The editor's merged attachment count per node, when it knows more than the document. */
  attachmentCountOf: ((node: MapNode) => number | undefined) | null = null;
  private readonly listeners = new Set<SessionListener>();
  private revisionCount = 0;
  private documentRevisionCount = 0;
  private layoutCache = new LayoutCache();
  private layoutCacheKey: unknown[] = [];
  // Lookups in the session's trees (and the trees edits make from them) by id.
  private treeIndex = new TreeIndex();

  constructor(document?: unknown) {
    this.tree = openMapDocument(undefined).root;
    this.open(document);
  }

  /** Opens (or reloads) a stored document; the undo history starts again from it. */
  open(document: unknown): void {
    const opened = openMapDocument(document);
    this.tree = opened.root;
    this.treeIndex = new TreeIndex();
    this.treeIndex.adopt(this.tree);
    this.selectedId = opened.view.selected_node_id;
    this.multiSelection = new Set();
    this.focusMode = opened.view.focus_mode;
    this.focusAnchorId = opened.view.focus_anchor_id;
    this.panX = opened.view.pan_x;
    this.panY = opened.view.pan_y;
    this.zoom = opened.view.zoom;
    this.imageSizes = opened.imageSizes;
    this.hiddenSides = { left: false, right: false };
    this.history.reset(this.tree);
    this.changed = false;
    this.emit(false);
  }

  /** Grows with every change; what a subscribing view compares to know it must redraw. */
  get revision(): number {
    return this.revisionCount;
  }

  /**
   * Grows with every change the user has to save (commits, undo, redo, the
   * picture sizes), not with the selection or the view: what a save compares
   * with the revision it stored.
   */
  get documentRevision(): number {
    return this.documentRevisionCount;
  }

  subscribe(listener: SessionListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private emit(document: boolean): void {
    this.revisionCount += 1;
    if (document) this.documentRevisionCount += 1;
    const change: SessionChange = { document };
    for (const listener of [...this.listeners]) listener(this, change);
  }

  select(selectedId: string, multiSelection: ReadonlySet<string> = this.multiSelection): void {
    if (selectedId === this.selectedId && sameIds(multiSelection, this.multiSelection)) return;
    this.selectedId = selectedId;
    this.multiSelection = new Set(multiSelection);
    this.emit(false);
  }

  setView(panX: number, panY: number, zoom: number): void {
    if (panX === this.panX && panY === this.panY && zoom === this.zoom) return;
    this.panX = panX;
    this.panY = panY;
    this.zoom = zoom;
    this.emit(false);
  }

  toggleRootSide(side: RootSide): void {
    this.hiddenSides = { ...this.hiddenSides, [side]: !this.hiddenSides[side] };
    this.emit(false);
  }

  setFocus(focusMode: boolean, focusAnchorId: string | null): void {
    if (focusMode === this.focusMode && focusAnchorId === this.focusAnchorId) return;
    this.focusMode = focusMode;
    this.focusAnchorId = focusAnchorId;
    this.emit(false);
  }

  /** New pixel sizes of the picture classes: the map changes, but no undo step is made. */
  setImageSizes(sizes: ImageSizes): void {
    const now = this.imageSizes;
    if (sizes.S === now.S && sizes.M === now.M && sizes.L === now.L) return;
    this.imageSizes = { ...sizes };
    this.changed = true;
    this.emit(true);
  }

  /** The merged attachment counts changed: the layout must be measured again. */
  setAttachmentCountOf(count: ((node: MapNode) => number | undefined) | null): void {
    if (count === this.attachmentCountOf) return;
    this.attachmentCountOf = count;
    this.emit(false);
  }

  /** The layout the editor draws, with the map's picture sizes and merged attachment counts. */
  layout(tree: MapNode = this.tree): LayoutMap {
    const sizes = this.imageSizes;
    const count = this.attachmentCountOf;
    // Measures stay valid while the measuring rule stays the same.
    const key = [sizes, count];
    if (key.some((k, i) => k !== this.layoutCacheKey[i])) {
      this.layoutCache = new LayoutCache();
      this.layoutCacheKey = key;
    }
    // One options record for the whole layout: measuring keeps nothing of it.
    const options: MeasureOptions = { imageSizes: sizes, attachmentCount: undefined };
    const measure = (node: MapNode) => {
      options.attachmentCount = count?.(node);
      return measureNode(node, options);
    };
    return layoutTree(tree, 0, 0, measure, this.layoutCache);
  }

  /**
   * The node of this id in the current tree. A shown node comes from the
   * layout's index, so the views that ask at every render (the selection's
   * toolbar, trays and dialogs) do not walk a large map; a node inside a
   * folded branch is searched for.
   */
  nodeById(id: string): MapNode | null {
    return this.layout().get(id)?.node ?? findNode(this.tree, id)?.node ?? null;
  }

  /** The selection commands act on: the multi-selection and the selected node. */
  selectionIds(): string[] {
    const ids = [...this.multiSelection];
    if (!this.multiSelection.has(this.selectedId)) ids.push(this.selectedId);
    return ids;
  }

  commitTree(tree: MapNode): void {
    this.tree = tree;
    this.treeIndex.adopt(tree);
    this.history.push(tree);
    this.changed = true;
    this.emit(true);
  }

  /** Commits a command's outcome; null (no change) commits nothing and makes no undo entry. */
  apply(outcome: CommandOutcome | null): CommandOutcome | null {
    if (!outcome) return null;
    if (outcome.revealSide) this.hiddenSides = { ...this.hiddenSides, [outcome.revealSide]: false };
    if (outcome.clearMultiSelection) this.multiSelection = new Set();
    if (outcome.select) this.selectedId = outcome.select;
    this.commitTree(outcome.tree);
    return outcome;
  }

  private install(tree: MapNode | null): boolean {
    if (!tree) return false;
    this.tree = tree;
    this.treeIndex.adopt(tree);
    this.changed = true;
    // A selection that the restored tree no longer holds falls back to the root.
    if (!findNode(tree, this.selectedId)) this.selectedId = ROOT_ID;
    this.emit(true);
    return true;
  }

  undo(): boolean {
    return this.install(this.history.undo());
  }

  redo(): boolean {
    return this.install(this.history.redo());
  }

  markSaved(): void {
    this.changed = false;
  }

  /** The stored form of the session; `shareTree` as in `buildMapDocument`. */
  buildMapDocument(options: BuildOptions = {}): MapDocument {
    return buildMapDocument(
      {
        tree: this.tree,
        panX: this.panX,
        panY: this.panY,
        zoom: this.zoom,
        focusMode: this.focusMode,
        focusAnchorId: this.focusAnchorId,
        selectedId: this.selectedId,
        imageSizes: this.imageSizes,
      },
      options,
    );
  }
}

function sameIds(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const id of a) if (!b.has(id)) return false;
  return true;
}
