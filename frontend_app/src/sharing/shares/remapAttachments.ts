// An imported map's references to files, moved to the ids its new vault gave
// them. No React.
import type { MapNode } from '../../map';

const ATTACHMENT_LINK = /\(attachment:\/\/([^)\s]+)\)/g;

/**
 * A copy of the tree whose file references (node files, their previews,
 * pictures, attachment lines in the text) use the new ids. References to
 * files that did not come along are dropped where they are optional
 * (previews, a picture's full file); node files without a new id keep their
 * old id so nothing in the text is lost, and readers find no such file.
 */
export function remapAttachmentIds(root: MapNode, newIds: ReadonlyMap<string, string>): MapNode {
  const copy = (node: MapNode): MapNode => {
    const next: MapNode = { ...node, children: (node.children ?? []).map(copy) };
    if (typeof node.text === 'string' && node.text.includes('attachment://')) {
      next.text = node.text.replace(ATTACHMENT_LINK, (whole, id: string) =>
        newIds.has(id) ? `(attachment://${newIds.get(id)})` : whole,
      );
    }
    if (Array.isArray(node.attachments)) {
      next.attachments = node.attachments.map((a) => {
        const moved = { ...a, attachment_id: newIds.get(a.attachment_id) ?? a.attachment_id };
        const preview = a.preview_attachment_id ? newIds.get(a.preview_attachment_id) : undefined;
        if (preview) moved.preview_attachment_id = preview;
        else delete moved.preview_attachment_id;
        return moved;
      });
    }
    if (node.image && node.image.attachment_id) {
      next.image = { ...node.image, attachment_id: newIds.get(node.image.attachment_id) ?? null };
    }
    return next;
  };
  return copy(root);
}
