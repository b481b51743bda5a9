// What the Files tab shows of each record. No React.
import type { AttachmentRecord, ShareRecord } from '../../api';
import { allNodes, attachmentLineId, ROOT_ID, type MapNode, type NodeAttachment } from '../../map';
import { VAULT_FILES_TEXTS } from './messages';

export interface NodeOption {
  id: string;
  label: string;
}

/** The text after the last "." of a name, or the whole name, in capitals. */
export function badgeText(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot >= 0 ? name.slice(dot + 1) : name).toUpperCase();
}

const BADGE_COLOURS: ReadonlyArray<readonly [readonly string[], string]> = [
  [['jpg', 'jpeg', 'png', 'gif', 'webp', 'svg'], '#10b981'],
  [['pdf'], '#ef4444'],
  [['doc', 'docx'], '#3b82f6'],
  [['xls', 'xlsx', 'csv'], '#22c55e'],
  [['mp4', 'mov', 'avi', 'webm'], '#8b5cf6'],
  [['zip', 'tar', 'gz', 'rar'], '#f59e0b'],
];

/** The badge colour of a name's extension; its background is the same colour at alpha "22". */
export function badgeColour(name: string): string {
  const ext = badgeText(name).toLowerCase();
  return BADGE_COLOURS.find(([exts]) => exts.includes(ext))?.[1] ?? '#64748b';
}

export const availableCount = (records: readonly AttachmentRecord[]) =>
  records.filter((r) => r.status === 'available').length;

export const activeShareCount = (shares: readonly ShareRecord[]) => shares.filter((s) => !s.revoked).length;

/** The selected node's label, or "Vault root" for the root or a node not offered. */
export function nodeLabel(options: readonly NodeOption[], nodeId: string | null | undefined): string {
  if (!nodeId) return VAULT_FILES_TEXTS.vaultRoot;
  return options.find((o) => o.id === nodeId)?.label ?? VAULT_FILES_TEXTS.vaultRoot;
}

const two = (n: number) => String(n).padStart(2, '0');

/** Local date and time with a two-digit day, month, hour and minute and a four-digit year. */
export function uploadedText(stamp: string): string {
  const date = new Date(stamp);
  if (Number.isNaN(date.getTime())) return stamp;
  return `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

/** The date helper of the tabs: "No expiry" for no date, else the local date and time. */
export function expiryText(stamp: string | null | undefined): string {
  if (!stamp) return VAULT_FILES_TEXTS.noExpiry;
  const date = new Date(stamp);
  return Number.isNaN(date.getTime()) ? stamp : date.toLocaleString();
}

/** Every node but the root, labelled by its text without file reference lines, or "Untitled node". */
export function nodeOptionsOf(root: MapNode): NodeOption[] {
  return allNodes(root)
    .filter((node) => node.id !== ROOT_ID)
    .map((node) => {
      const text = (node.text ?? '')
        .split('\n')
        .filter((line) => attachmentLineId(line) === null)
        .join('\n')
        .trim();
      return { id: node.id, label: text || VAULT_FILES_TEXTS.untitledNode };
    });
}

/** A vault file as a node file, for the preview and the node-file operations. */
export function recordAsNodeAttachment(record: AttachmentRecord): NodeAttachment {
  return {
    attachment_id: record.id,
    preview_attachment_id: null,
    name: record.name,
    content_type: record.content_type,
    size_bytes: record.size_bytes,
    uploaded_at: record.uploaded_at,
  };
}
