// Records of one map vault's document, as stored (encrypted) and exchanged.

export type RootSide = 'left' | 'right';
export type ProgressValue = 0 | 25 | 50 | 75 | 100;
export type ImageSizeClass = 'S' | 'M' | 'L';

/** A web link shown under a node's text. `url` is kept exactly as typed. */
export interface WebLink {
  url: string;
  label: string;
}

/** Link from a node to another vault. */
export interface VaultLink {
  type: 'vault';
  id: string;
  label?: string;
}

/** A node's picture: a small WebP thumbnail kept in the document, the full file stored apart. */
export interface NodeImage {
  thumb: string;
  w: number;
  h: number;
  name?: string;
  attachment_id?: string | null;
  size?: 'M' | 'L';
}

/** A file attached to a node, as kept inside the encrypted document. */
export interface NodeAttachment {
  attachment_id: string;
  preview_attachment_id?: string | null;
  name: string;
  content_type: string;
  size_bytes: number;
  preview_content_type?: string | null;
  preview_kind?: 'image' | 'card';
  uploaded_at?: string;
  /** Local mode: the file itself, kept inside the document in standard Base64. */
  inline_data_base64?: string;
  /** Local mode: the file's preview, in standard Base64. */
  inline_preview_data_base64?: string;
}

export interface MapNode {
  id: string;
  text: string;
  children: MapNode[];
  collapsed?: boolean;
  notes?: string;
  color?: string | null;
  icons?: string[];
  checked?: boolean | null;
  progress?: ProgressValue | null;
  startDate?: string | null;
  endDate?: string | null;
  urls?: WebLink[];
  tags?: string[];
  attachments?: NodeAttachment[];
  image?: NodeImage;
  link?: VaultLink | null;
  side?: RootSide;
  customX?: number;
  customY?: number;
}

export interface MapViewState {
  pan_x: number;
  pan_y: number;
  zoom: number;
  focus_mode: boolean;
  focus_anchor_id: string | null;
  selected_node_id: string;
}

export type ImageSizes = Record<ImageSizeClass, number>;

export interface MapDocument {
  version: 'tree';
  root: MapNode;
  view_state: MapViewState;
  image_sizes: ImageSizes;
}

export const ROOT_ID = 'root';
export const DEFAULT_ROOT_TEXT = 'Central Topic';

export const DEFAULT_IMAGE_SIZES: Readonly<ImageSizes> = Object.freeze({ S: 64, M: 128, L: 256 });

export const DEFAULT_VIEW_STATE: Readonly<MapViewState> = Object.freeze({
  pan_x: 160,
  pan_y: 300,
  zoom: 1,
  focus_mode: false,
  focus_anchor_id: null,
  selected_node_id: ROOT_ID,
});

export const MIN_ZOOM = 0.3;
export const MAX_ZOOM = 3;

/** A manual position counts only when both coordinates are real numbers. */
export function hasManualPosition(node: Pick<MapNode, 'customX' | 'customY'>): boolean {
  return Number.isFinite(node.customX) && Number.isFinite(node.customY);
}
