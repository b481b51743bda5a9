import type { ImageSizes, MapDocument, MapNode } from './document';
import { deepCopy } from './treeQueries';

export interface EditorDocumentState {
  tree: MapNode;
  panX: number;
  panY: number;
  zoom: number;
  focusMode: boolean;
  focusAnchorId: string | null;
  selectedId: string;
  imageSizes: ImageSizes;
}

export interface BuildOptions {
  /**
   * Share the live tree instead of copying it. Trees are never changed in
   * place, so a document reported after every edit may share it; the copy is
   * for documents that leave the editor to be stored.
   */
  shareTree?: boolean;
}

/** The document as stored: the tree with the view as the editor shows it. */
export function buildMapDocument(state: EditorDocumentState, options: BuildOptions = {}): MapDocument {
  return {
    version: 'tree',
    root: options.shareTree ? state.tree : deepCopy(state.tree),
    view_state: {
      pan_x: Math.round(state.panX),
      pan_y: Math.round(state.panY),
      zoom: Math.round(state.zoom * 1000) / 1000,
      focus_mode: state.focusMode,
      focus_anchor_id: state.focusAnchorId,
      selected_node_id: state.selectedId,
    },
    image_sizes: { ...state.imageSizes },
  };
}
