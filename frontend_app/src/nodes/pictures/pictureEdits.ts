// Edits of node pictures and of the map's picture sizes. No React.
import { allNodes, clampImageSize, updateNode, type ImageSizes, type MapNode, type NodeImage } from '../../map';

export type PictureSizeClass = 'S' | 'M' | 'L';

/** The count of large pictures at which the map warns once. */
export const LARGE_PICTURE_WARNING = 50;

/** Each size rounded and kept within 32..512; what is not a finite number becomes 32. */
export function clampImageSizes(sizes: { S: unknown; M: unknown; L: unknown }): ImageSizes {
  return { S: clampImageSize(sizes.S), M: clampImageSize(sizes.M), L: clampImageSize(sizes.L) };
}

/** The tree with a new picture on the node (replacing any earlier one); null when the node is gone. */
export function withPicture(root: MapNode, nodeId: string, image: NodeImage): MapNode | null {
  return updateNode(root, nodeId, (node) => {
    node.image = image;
  });
}

/** The tree with the node's picture set to a size class; null when nothing changes. */
export function withPictureSize(root: MapNode, nodeId: string, size: PictureSizeClass): MapNode | null {
  return updateNode(root, nodeId, (node) => {
    if (!node.image || (node.image.size ?? 'S') === size) return false;
    const image: NodeImage = { ...node.image };
    if (size === 'S') delete image.size;
    else image.size = size;
    node.image = image;
  });
}

/** The tree without the node's picture (its file stays attached); null when it has none. */
export function withoutPicture(root: MapNode, nodeId: string): MapNode | null {
  return updateNode(root, nodeId, (node) => {
    if (!node.image) return false;
    delete node.image;
  });
}

/** Pictures of the map that carry a size class. */
export function sizedPictureCount(root: MapNode): number {
  let count = 0;
  for (const node of allNodes(root)) if (node.image?.size) count += 1;
  return count;
}

/** Whether a change to M or L should warn: exactly at the threshold, never past it. */
export function warnsAboutLargePictures(root: MapNode, size: PictureSizeClass): boolean {
  return size !== 'S' && sizedPictureCount(root) === LARGE_PICTURE_WARNING;
}
