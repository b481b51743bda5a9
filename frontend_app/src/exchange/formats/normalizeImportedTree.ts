import { nodeColour } from '../../shared';
import { isBlockedLink } from '../../links';
import { normalizeNode, type MapNode, type NodeAttachment, type WebLink } from '../../map';

const PROGRESS = new Set([0, 25, 50, 75, 100]);
// Hex colours, colour functions with plain numbers, or a colour name: nothing
// that could carry a url() or break out of a style attribute.

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isString = (s: unknown): s is string => typeof s === 'string';
// A list that is already clean is kept: a large file's nodes would each make new ones.
const strings = (v: unknown): string[] => (Array.isArray(v) ? (v.every(isString) ? v : v.filter(isString)) : []);

function webLinks(value: unknown): WebLink[] {
  if (!Array.isArray(value)) return [];
  if (value.length === 0) return value;
  return value.flatMap((raw): WebLink[] => {
    if (!isRecord(raw) || typeof raw.url !== 'string' || isBlockedLink(raw.url)) return [];
    return [{ url: raw.url, label: typeof raw.label === 'string' ? raw.label : '' }];
  });
}

function attachments(value: unknown): NodeAttachment[] {
  if (!Array.isArray(value)) return [];
  if (value.length === 0) return value;
  return value.flatMap((raw): NodeAttachment[] => {
    if (!isRecord(raw) || typeof raw.attachment_id !== 'string' || raw.attachment_id === '') return [];
    const a: NodeAttachment = {
      attachment_id: raw.attachment_id,
      preview_attachment_id: typeof raw.preview_attachment_id === 'string' ? raw.preview_attachment_id : null,
      name: typeof raw.name === 'string' ? raw.name : '',
      content_type:
        typeof raw.content_type === 'string' && raw.content_type !== '' ? raw.content_type : 'application/octet-stream',
      size_bytes: isFiniteNumber(raw.size_bytes) && raw.size_bytes >= 0 ? raw.size_bytes : 0,
      preview_content_type: typeof raw.preview_content_type === 'string' ? raw.preview_content_type : null,
    };
    if (raw.preview_kind === 'image' || raw.preview_kind === 'card') a.preview_kind = raw.preview_kind;
    if (typeof raw.uploaded_at === 'string') a.uploaded_at = raw.uploaded_at;
    if (typeof raw.inline_data_base64 === 'string') a.inline_data_base64 = raw.inline_data_base64;
    if (typeof raw.inline_preview_data_base64 === 'string')
      a.inline_preview_data_base64 = raw.inline_preview_data_base64;
    return [a];
  });
}

function cleanNode(node: MapNode): void {
  const raw = node as unknown as Record<string, unknown>;
  node.text = typeof raw.text === 'string' ? raw.text : '';
  node.notes = typeof raw.notes === 'string' ? raw.notes : '';
  node.collapsed = raw.collapsed === true;
  node.color = nodeColour(raw.color);
  node.icons = strings(raw.icons);
  node.tags = strings(raw.tags);
  node.checked = typeof raw.checked === 'boolean' ? raw.checked : null;
  node.progress =
    isFiniteNumber(raw.progress) && PROGRESS.has(raw.progress) ? (raw.progress as MapNode['progress']) : null;
  node.startDate = typeof raw.startDate === 'string' ? raw.startDate : null;
  node.endDate = typeof raw.endDate === 'string' ? raw.endDate : null;
  node.urls = webLinks(raw.urls);
  node.attachments = attachments(raw.attachments);
  const image = raw.image;
  if (
    isRecord(image) &&
    typeof image.thumb === 'string' &&
    /^data:image\//i.test(image.thumb) &&
    isFiniteNumber(image.w) &&
    isFiniteNumber(image.h)
  ) {
    node.image = {
      thumb: image.thumb,
      w: image.w,
      h: image.h,
      ...(typeof image.name === 'string' ? { name: image.name } : {}),
      attachment_id: typeof image.attachment_id === 'string' ? image.attachment_id : null,
      ...(image.size === 'M' || image.size === 'L' ? { size: image.size } : {}),
    };
  } else {
    delete node.image;
  }
  const link = raw.link;
  if (isRecord(link) && link.type === 'vault' && typeof link.id === 'string' && link.id !== '') {
    node.link = { type: 'vault', id: link.id, ...(typeof link.label === 'string' ? { label: link.label } : {}) };
  } else if (link === null) {
    node.link = null;
  } else {
    delete node.link;
  }
  if (raw.side !== 'left' && raw.side !== 'right') delete node.side;
  if (!isFiniteNumber(raw.customX) || !isFiniteNumber(raw.customY)) {
    delete node.customX;
    delete node.customY;
  }
}

/**
 * A tree read from a file goes through the document normaliser and then keeps
 * only what the editor can show safely: pictures only as data:image/ URLs,
 * plain colours, web links whose scheme may open, well-formed file entries.
 * Changes the given tree in place and answers it.
 */
export function normalizeImportedTree(root: MapNode): MapNode {
  normalizeNode(root);
  const stack: MapNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop() as MapNode;
    cleanNode(node);
    stack.push(...node.children);
  }
  return root;
}
