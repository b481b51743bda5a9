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

/** The document to save: a copy of the tree with the view as the editor shows it. */
export function buildMapDocument(state: EditorDocumentState): MapDocument {
  return {
    version: 'tree',
    root: deepCopy(state.tree),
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
